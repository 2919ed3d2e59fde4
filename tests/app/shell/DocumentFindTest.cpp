// Find in a document: the text a reader sees, in prose, table cells and diagram labels, case
// aside; and the find bar over a shown document counts and moves through the matches.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentFind.h"
#include "app/shell/DocumentView.h"
#include "app/shell/FindBar.h"
#include "engine/Tarlo.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Each part sets a trap for the search: a word split by bold marks, a link whose target holds the
// word, a table header, node, edge and subgraph labels, raw HTML tags and inline code.
const char* const kDocument = "# Idempotency notes\n"
                              "\n"
                              "Retries need **idem**potency keys; see [the guide](idempotency.md).\n"
                              "\n"
                              "| Call | Idempotent |\n"
                              "|------|------------|\n"
                              "| PUT  | yes        |\n"
                              "\n"
                              "```mermaid\n"
                              "flowchart LR\n"
                              "  put[PUT is idempotent] -->|retry| store[(Store)]\n"
                              "  subgraph api [Idempotency layer]\n"
                              "    store\n"
                              "  end\n"
                              "```\n"
                              "\n"
                              "<span>idempotency</span> `code IDEM`\n";

TEST(DocumentFind, FindsWhatAReaderSees) {
    const TarloDocument document = Tarlo::parse(kDocument);
    using W = FindMatch::Where;
    // An empty element means that the id is not compared: prose and table matches have none to
    // check, and the edge label "retry" leaves it open.
    struct Expected {
        W where;
        std::string element;
        QString text;
    };
    // Matches are listed in document order. "idempotency" finds neither the table header nor the
    // put node, since "Idempotent" differs in its last letter.
    const struct {
        const char* query;
        std::vector<Expected> matches;
    } cases[] = {
        {"idempotency",
         {{W::prose, "", "Idempotency notes"},
          {W::prose, "", "Retries need idempotency keys; see the guide."},
          {W::label, "api", "Idempotency layer"},
          {W::prose, "", "idempotency code IDEM"}}},
        {"IDEMPOTENT", {{W::table, "", "Idempotent"}, {W::label, "put", "PUT is idempotent"}}},
        {"retry", {{W::label, "", "retry"}}},
        {"guide.md", {}}, // a link's target is not shown
        {"span", {}},     // nor raw HTML
        {"**", {}},       // nor the marks
        {"  ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<FindMatch> found = findInDocument(document, QString::fromUtf8(c.query));
        // Fatal on purpose: the loop below indexes c.matches by the position in found, so the
        // sizes must agree first.
        ASSERT_EQ(found.size(), c.matches.size()) << c.query;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].where, c.matches[i].where) << c.query << " #" << i;
            if (c.matches[i].where == W::label && !c.matches[i].element.empty()) {
                EXPECT_EQ(found[i].element, c.matches[i].element) << c.query << " #" << i;
            }
            EXPECT_EQ(found[i].text, c.matches[i].text) << c.query << " #" << i;
            // The offset counts in the shown text, not in the source. In "Retries need idempotency
            // keys" the match starts at 13, with no bold marks counted. strlen gives bytes, which
            // equal characters here because the queries are plain ASCII.
            EXPECT_EQ(found[i]
                          .text.mid(found[i].offset, qsizetype(std::strlen(c.query)))
                          .compare(QString::fromUtf8(c.query), Qt::CaseInsensitive),
                      0)
                << c.query << " #" << i;
        }
    }
}

// Ctrl+F opens the bar; typing counts the matches and shows the first; F3 and Shift+F3 move on
// and back, round the ends; Escape closes it and takes the marks away.
TEST(DocumentFind, TheBarCountsAndMovesThroughTheMatches) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::useTemporarySettings(dir);
    QString path = test::writeFile(dir, "notes.md", kDocument);
    DocWindow window(path);
    window.show();
    DocumentView* view = nullptr;
    // The view is fetched again at every poll, as it may still be null, or have no document, just
    // after the window is shown.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        view = window.content()->documentView();
        return view && view->document();
    }));
    view->openFind();
    FindBar* bar = view->findBar();
    ASSERT_TRUE(bar->isVisible());
    QTest::keyClicks(bar->field(), "idempotency");
    // The same four matches as the first case of the table above; the bar stands on the first
    // without Enter being pressed.
    EXPECT_EQ(view->findMatches().size(), 4u);
    EXPECT_EQ(bar->countText(), "1 of 4");
    QTest::keyClick(bar->field(), Qt::Key_F3);
    EXPECT_EQ(bar->countText(), "2 of 4");
    // From 2 of 4, two steps back go to 1 and then round the start to 4.
    QTest::keyClick(bar->field(), Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(bar->field(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(bar->countText(), "4 of 4") << "round the start";
    // Return moves forward like F3, from the last match to the first. currentFindMatch() counts
    // from 0, so 0 here is what the bar calls "1 of 4".
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(view->currentFindMatch(), 0) << "round the end";
    // setText replaces the whole query in one change, and the count must follow that as it follows
    // typed keys.
    bar->field()->setText("nothing like it");
    EXPECT_EQ(bar->countText(), "No matches");
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(view->findMatches().empty());
}

} // namespace
} // namespace tarlo
