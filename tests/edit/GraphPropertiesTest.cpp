// Random valid documents and random edits drawn from their parsed and laid-out diagrams.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/edit/GraphEdgeEditor.h"
#include "engine/edit/MindMapDrag.h"
#include "engine/edit/SequenceEditor.h"
#include "engine/edit/SourceTarget.h"
#include "engine/edit/TarloEdit.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

namespace tarlo {
namespace {

using Lines = std::vector<std::string>;

// The seed is fixed, so a failing round comes back on the next run with the same standard library.
// One engine feeds the documents and the edits alike, so adding or removing a draw anywhere
// changes every round after it.
struct Random {
    std::mt19937 engine{20261213};
    // Draws from 0 to n - 1. An empty range gives 0 instead of reaching the distribution, whose
    // behaviour is undefined when its upper bound lies below its lower one.
    int64_t below(int64_t n) { return n <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, n - 1)(engine); }
    std::string id() { return "n" + std::to_string(below(8)); }
};

// Writes 2 to 9 edges among the eight ids n0 to n7. With so few ids the same pair can come up
// twice, so an edge has to be told apart by its order as well as its ends.
Lines flowchartBody(Random& r) {
    Lines lines = {"flowchart TD"};
    for (int64_t i = 0, n = 2 + r.below(8); i < n; ++i) {
        std::string from = r.id(), to = r.id();
        // Keeps the generator from writing self-loops: n3 drawn twice becomes an edge from n3 to
        // n3x.
        if (from == to) to += "x";
        lines.push_back("  " + from + (r.below(2) ? " --> " : " -->|l| ") + to);
    }
    return lines;
}

// Takes 3 to 12 steps, each a note, a loop opening, a loop end or a message. The step number goes
// into the text of notes, loops and messages, which keeps those lines distinct within one body.
Lines sequenceBody(Random& r) {
    Lines lines = {"sequenceDiagram"};
    int64_t open = 0;
    for (int64_t i = 0, n = 3 + r.below(10); i < n; ++i) {
        switch (r.below(6)) {
        case 0: lines.push_back("  note over A: n" + std::to_string(i)); break;
        case 1:
            lines.push_back("  loop l" + std::to_string(i));
            ++open;
            break;
        // An end is valid only while a loop is open. With none open the draw falls through and
        // writes a message instead.
        case 2:
            if (open > 0) {
                lines.push_back("  end");
                --open;
                break;
            }
            [[fallthrough]];
        default:
            lines.push_back(std::string("  ") + (r.below(2) ? "A->>B" : "B-->>C") + ": m" +
                            std::to_string(i));
        }
    }
    // Closes the loops still open, so the body always balances. A loop may end up empty or nested
    // in another.
    for (; open > 0; --open) lines.push_back("  end");
    return lines;
}

// Writes a root and 2 to 11 nodes below it, each at most one level deeper than the node before, so
// no indentation level is skipped.
Lines mindMapBody(Random& r) {
    Lines lines = {"mindmap", "  root"};
    int64_t depth = 1;
    for (int64_t i = 0, n = 2 + r.below(10); i < n; ++i) {
        // The draw moves the depth by -1, 0 or +1 and the clamp holds it within 1 to 4. Depth 1
        // indents by four spaces, two more than the root, so no later node can become a second
        // root.
        depth = std::clamp<int64_t>(depth + r.below(3) - 1, 1, 4);
        lines.push_back(std::string(static_cast<size_t>(2 + 2 * depth), ' ') + "m" + std::to_string(i));
    }
    return lines;
}

// Puts the body in the second mermaid block. The first block and the prose around both are there
// to show that an edit leaves its surroundings alone; checkWrite relies on this exact text.
std::string document(const Lines& body) {
    std::string text = "# Title\n\n```mermaid\nflowchart LR\n  X --> Y\n```\n\nProse.\n\n```mermaid\n";
    for (const std::string& line : body) text += line + "\n";
    return text + "```\n\nAfter.\n";
}

// Reduces lines to a form that ignores order and indentation but keeps duplicates, so two bodies
// compare equal only if no line was lost, added or reworded.
std::vector<std::string> sortedTrimmed(const Lines& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(trim(line));
    std::sort(out.begin(), out.end());
    return out;
}

LaidOutDiagram layOut(const Diagram& d) {
    HeuristicTextMeasurer measurer;
    return DiagramLayout::layout(d, LayoutConfig{}, measurer);
}

// Writes the edited body back and checks the document around it.
void checkWrite(const std::string& text, const Diagram& before, const Lines& body, const std::string& what) {
    std::string written = TarloEdit::replaceDiagramBody(text, before.bodyStartLine, body);
    std::vector<Diagram> after = MarkdownScanner::parse(written).diagrams();
    // Stops here on a wrong count, because the checks below index both diagrams.
    ASSERT_EQ(after.size(), 2u) << what;
    EXPECT_EQ(after[0].rawSource, MarkdownScanner::parse(text).diagrams()[0].rawSource) << what;
    EXPECT_EQ(after[1].kind, before.kind) << what;
    // The first fence starts at offset 9, so searching from 20 finds the second one. Adding the 11
    // characters of the fence line makes the head end exactly where the edited body begins.
    std::string head = text.substr(0, text.find("```mermaid\n", 20) + 11);
    EXPECT_EQ(written.substr(0, head.size()), head) << what;
    EXPECT_TRUE(endsWith(written, "```\n\nAfter.\n")) << what;
}

TEST(EditProperties, RandomGraphSequenceAndMindMapEdits) {
    Random r;
    int applied[3] = {0, 0, 0}; // edits that changed the body, per kind
    for (int round = 0; round < 150; ++round) {
        // Cycles through flowchart, sequence and mind map, giving each 50 of the 150 rounds.
        int kind = round % 3;
        Lines body = kind == 0 ? flowchartBody(r) : kind == 1 ? sequenceBody(r) : mindMapBody(r);
        std::string text = document(body);
        Diagram d = MarkdownScanner::parse(text).diagrams().at(1);
        LaidOutDiagram laid = layOut(d);
        std::string what = "round " + std::to_string(round) + ":\n" + text;

        for (const LaidOutNode& n : laid.nodes) {
            Point centre{n.frame.origin.x + n.frame.size.width / 2,
                         n.frame.origin.y + n.frame.size.height / 2};
            // Nodes may overlap, so the hit need not be the node whose centre was taken. It must
            // be some node, and the checks below look that one up by id and compare its left and
            // bottom sides with the point.
            auto hit = SourceTarget::hitTest(centre, laid);
            ASSERT_TRUE(hit && std::holds_alternative<SourceTarget::Node>(hit->value)) << what;
            const std::string& id = std::get<SourceTarget::Node>(hit->value).id;
            auto holder = std::find_if(laid.nodes.begin(), laid.nodes.end(),
                                       [&](const LaidOutNode& m) { return m.id == id; });
            EXPECT_LE(holder->frame.origin.x, centre.x) << what;
            EXPECT_GE(holder->frame.origin.y + holder->frame.size.height, centre.y) << what;
        }

        std::optional<Lines> edited;
        bool keepsLines = true;
        if (kind == 0 && !d.edges.empty()) {
            const Edge& e = d.edges[static_cast<size_t>(r.below(static_cast<int64_t>(d.edges.size())))];
            GraphEdgeEditor::EdgeRef ref{e.from, e.to, e.order};
            // Retargeting draws a plain id, which may be the present target or the edge's own
            // start, so an edit that leaves the body as it was is possible here.
            edited = r.below(2) ? GraphEdgeEditor::setLabel(body, d.kind, ref, "lbl" + std::to_string(round))
                                : GraphEdgeEditor::retarget(body, d.kind, ref, GraphEdgeEditor::Endpoint::to,
                                                            r.id());
            // Both flowchart edits reword a line, so the comparison of sorted lines below applies
            // only to the moves.
            keepsLines = false;
            if (edited && *edited != body) {
                size_t changed = 0;
                for (size_t i = 0; i < body.size(); ++i) changed += (*edited)[i] != body[i];
                EXPECT_EQ(edited->size(), body.size()) << what;
                EXPECT_EQ(changed, 1u) << what;
                std::vector<Diagram> again = MarkdownScanner::parse(document(*edited)).diagrams();
                EXPECT_EQ(again.at(1).edges.size(), d.edges.size()) << what;
            }
        } else if (kind == 1) {
            // Either count can be zero. The draws below then give index 0, so the editors are also
            // called with an index that names no message or note.
            auto messages = static_cast<int64_t>(SequenceEditor::messageLines(body).size());
            auto notes = static_cast<int64_t>(SequenceEditor::noteLines(body).size());
            auto spans = SequenceEditor::fragmentSpans(body);
            switch (r.below(3)) {
            case 0: {
                auto target = SequenceEditor::messageDropTarget(laid, r.below(messages),
                                                                {0, static_cast<double>(r.below(1000))});
                if (target) edited = SequenceEditor::moveMessage(r.below(messages), target->index, body);
                break;
            }
            case 1: {
                auto target = SequenceEditor::noteDropTarget(laid, r.below(notes),
                                                             {0, static_cast<double>(r.below(1000))});
                if (target) edited = SequenceEditor::moveNote(r.below(notes), target->beforeRow, body);
                break;
            }
            default:
                if (!spans.empty()) {
                    // A fragment is identified by the line that opens it, while the drop target is
                    // a position among the messages.
                    int64_t open =
                        spans[static_cast<size_t>(r.below(static_cast<int64_t>(spans.size())))].openLine;
                    laid.rawSource = d.rawSource;
                    auto target = SequenceEditor::fragmentDropTarget(laid, open,
                                                                     {0, static_cast<double>(r.below(1000))});
                    if (target) edited = SequenceEditor::moveFragment(open, target->beforeMessage, body);
                }
            }
            if (edited) {
                // Moving a line must not make the parser lose or gain a message or note, wherever
                // the loops now begin and end.
                Diagram again = MarkdownScanner::parse(document(*edited)).diagrams().at(1);
                EXPECT_EQ(again.edges.size(), d.edges.size()) << what;
                EXPECT_EQ(again.notes.size(), d.notes.size()) << what;
            }
        } else if (kind == 2 && laid.nodes.size() > 1) {
            // Draws from index 1 upwards, so the first node is never moved. The size check above
            // keeps that range from being empty.
            const LaidOutNode& moved =
                laid.nodes[static_cast<size_t>(1 + r.below(static_cast<int64_t>(laid.nodes.size()) - 1))];
            const LaidOutNode& near =
                laid.nodes[static_cast<size_t>(r.below(static_cast<int64_t>(laid.nodes.size())))];
            // The point lies 50 left to 149 right of the node's left edge and 5 below its top, so
            // drops land beside nodes as well as on them.
            Point at{near.frame.origin.x + static_cast<double>(r.below(200)) - 50, near.frame.origin.y + 5};
            if (auto target = MindMapEditor::dropTarget(moved.id, at, laid))
                edited = MindMapEditor::moveNode(moved.id, *target, body);
            if (edited) {
                EXPECT_EQ(MarkdownScanner::parse(document(*edited)).diagrams().at(1).nodes.size(),
                          d.nodes.size())
                    << what;
            }
        }
        if (!edited) continue;
        // Only edits that changed something count towards the minimum below, though unchanged
        // results still go through the checks that follow.
        applied[kind] += *edited != body;
        if (keepsLines) {
            EXPECT_EQ(sortedTrimmed(*edited), sortedTrimmed(body)) << what;
        }
        checkWrite(text, d, *edited, what);
    }
    // The generator must reach every kind of edit, or the checks above prove nothing.
    for (int count : applied) EXPECT_GE(count, 10);
}

} // namespace
} // namespace tarlo
