// Edits that replace a diagram's whole body apply only while the body is still the one they
// were made from; over a body that changed since, they write nothing.
#include "app/document/CanvasEdit.h"
#include "app/document/CanvasEditDispatch.h"
#include "engine/Tarlo.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// The body lines as a card holds them: its diagram's raw source split at line feeds.
std::vector<std::string> shownBody(const std::string& text) {
    std::vector<std::string> lines;
    std::string raw = Tarlo::parse(text).diagrams().at(0).rawSource, line;
    for (char c : raw) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

TEST(WholeBodyEdit, AppliesOnlyOverTheBodyItCameFrom) {
    const std::string lf = "```mermaid\nsequenceDiagram\nA->>B: one\nB->>C: two\n```\n";
    const std::string crlf = "```mermaid\r\nsequenceDiagram\r\nA->>B: one\r\nB->>C: two\r\n```\r\n";
    const std::vector<std::string> swapped = {"sequenceDiagram", "B->>C: two", "A->>B: one"};
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> base;
        bool applies;
    } cases[] = {
        {"the body shown", lf, shownBody(lf), true},
        {"the body shown, CRLF file", crlf, shownBody(crlf), true},
        {"a body edited since", lf, {"sequenceDiagram", "A->>B: one"}, false},
        {"no base", lf, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<CanvasEdit> edits = {
            canvas_edit::SequenceMessageMoved{2, swapped, c.base},
            canvas_edit::SequenceFragmentMoved{2, swapped, c.base},
            canvas_edit::SequenceParticipantMoved{2, swapped, c.base},
            canvas_edit::MemberReordered{2, swapped, c.base},
            canvas_edit::EdgeRetargeted{2, swapped, c.base},
            canvas_edit::MindMapReparented{2, swapped, {}, c.base},
            canvas_edit::FlowchartReparented{2, swapped, "A", {1, 2}, c.base},
        };
        for (const CanvasEdit& edit : edits) {
            std::optional<std::string> out = rewriteForCanvasEdit(edit, c.text);
            ASSERT_TRUE(out) << c.name;
            EXPECT_EQ(out->find("B->>C: two") < out->find("A->>B: one"), c.applies)
                << c.name << " " << canvasEditUndoName(edit).toStdString();
            if (!c.applies) {
                EXPECT_EQ(*out, c.text) << c.name;
            }
        }
    }
}

} // namespace
} // namespace tarlo
