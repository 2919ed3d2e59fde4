/*
 * Feeds small kanban boards to the parser and checks the columns and cards it builds along with
 * the reports it makes on lines it cannot read or does not draw. Indentation decides whether a
 * line is a column or a card of the column above. A line with an unreadable title is reported but
 * keeps its place and its words, so the cards under it stay with it. Most tests call KanbanParser
 * directly; the ticket link test goes through parseDiagramBody, as its body opens with a
 * configuration block.
 */
#include "engine/parse/KanbanParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(KanbanParser, ColumnsHoldTheCardsIndentedUnderThem) {
    LineReports reports;
    const Diagram d = KanbanParser::parse(lines("kanban\n"
                                                "  Todo\n"
                                                "    [Create Documentation]\n"
                                                "    docs[Create Blog]\n"
                                                "  [In progress]\n"
                                                "    id6[Create renderer]\n"
                                                "  id11[Done]\n"
                                                "\n"
                                                "  id12[Can't reproduce]\n"
                                                "    id3[Weird flickering]"),
                                          &reports);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(d.kind, DiagramKind::kanban);
    const std::vector<KanbanColumn> expected = {
        {"Todo", "Todo", {{"", "Create Documentation"}, {"docs", "Create Blog"}}},
        {"", "In progress", {{"id6", "Create renderer"}}},
        {"id11", "Done", {}},
        {"id12", "Can't reproduce", {{"id3", "Weird flickering"}}},
    };
    EXPECT_EQ(d.kanban->columns, expected);
}

// A card's values stand in the order id, text, ticket, assignee, priority, and `{}` marks one the
// metadata does not give. Keys may come in any order, and values may be bare, single-quoted or
// double-quoted. A priority is brought to its standard spelling: 'very low' becomes \"Very Low\".
TEST(KanbanParser, MetadataNamesTicketAssigneeAndPriority) {
    struct Case {
        const char* metadata;
        KanbanCard card;
    };
    const Case cases[] = {
        {"@{ ticket: MC-2037, assigned: 'knsv', priority: 'High' }", {"c", "T", "MC-2037", "knsv", "High"}},
        {"@{ assigned: knsv }", {"c", "T", {}, "knsv", {}}},
        {"@{ priority: 'very low', ticket: \"A 1\"}", {"c", "T", "A 1", {}, "Very Low"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metadata);
        LineReports reports;
        const Diagram d =
            KanbanParser::parse(lines(std::string("kanban\ncol[Col]\n  c[T]") + c.metadata), &reports);
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(d.kanban->columns.size(), 1u);
        ASSERT_EQ(d.kanban->columns[0].cards.size(), 1u);
        EXPECT_EQ(d.kanban->columns[0].cards[0], c.card);
    }
}

TEST(KanbanParser, EveryLineIsReadOrReported) {
    LineReports reports;
    const Diagram d = KanbanParser::parse(lines("kanban\n"                      // 0
                                                "todo[Todo]\n"                  // 1
                                                "  a[A]@{ priority: 'Soon' }\n" // 2
                                                "  b[B]@{ colour: red }\n"      // 3
                                                "  c[C\n"                       // 4
                                                "done[Done]@{ ticket: X }"),    // 5
                                          &reports);
    const LineReports expected = {
        {2, LineReportKind::unread, "a priority of 'Very High', 'High', 'Low' or 'Very Low'"},
        {3, LineReportKind::notDrawn, "the metadata `colour` is read and not drawn"},
        {4, LineReportKind::unread,
         "a column or a card such as `todo[Todo]`, `In progress` or `id1[Write the docs]`", true},
        {5, LineReportKind::notDrawn, "a column's metadata is read and not drawn"},
    };
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(d.kanban->columns.size(), 2u);
    // The three card lines all have a report, and all three still become cards: a report never
    // removes a card from the board.
    ASSERT_EQ(d.kanban->columns[0].cards.size(), 3u);
    EXPECT_EQ(d.kanban->columns[0].cards[2].text, "c[C") << "an unread card keeps its words";
}

// Titles as the page writes them: spaces, quotes, any bracket form, Markdown.
TEST(KanbanParser, TitlesAreReadAsThePageWritesThem) {
    struct Case {
        const char* line;
        const char* id;
        const char* title;
    };
    // Text without brackets is both id and title; round brackets work like square ones. In the
    // last case the quotes and backticks are taken off while the Markdown stars stay in the title
    // for later.
    const Case cases[] = {
        {"In progress", "In progress", "In progress"},      {"[Ready for test]", "", "Ready for test"},
        {"doing[\"Doing, now\"]", "doing", "Doing, now"},   {"review(Review)", "review", "Review"},
        {"ship[\"`**Ship** it`\"]", "ship", "**Ship** it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LineReports reports;
        const Diagram d =
            KanbanParser::parse(lines(std::string("kanban\n  ") + c.line + "\n    a[A]"), &reports);
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(d.kanban->columns.size(), 1u);
        EXPECT_EQ(d.kanban->columns[0].id, c.id);
        EXPECT_EQ(d.kanban->columns[0].title, c.title);
        // The indented `a[A]` must land in this column, which shows that the line above was taken
        // as a column and not as something else.
        EXPECT_EQ(d.kanban->columns[0].cards.size(), 1u);
    }
}

// A column whose title is not read keeps its cards: they are never filed under the column
// before it.
TEST(KanbanParser, AnUnreadColumnKeepsItsCards) {
    LineReports reports;
    const Diagram d = KanbanParser::parse(lines("kanban\n"
                                                "  todo[Todo]\n"
                                                "    a[Plan]\n"
                                                "  doing[In progress\n"
                                                "    b[Build]\n"),
                                          &reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, 3u);
    EXPECT_EQ(reports[0].kind, LineReportKind::unread);
    ASSERT_EQ(d.kanban->columns.size(), 2u);
    EXPECT_EQ(d.kanban->columns[0].cards, (std::vector<KanbanCard>{{"a", "Plan"}}));
    EXPECT_EQ(d.kanban->columns[1].title, "doing[In progress");
    EXPECT_EQ(d.kanban->columns[1].cards, (std::vector<KanbanCard>{{"b", "Build"}}));
}

TEST(KanbanParser, TicketsLinkThroughTheConfiguredAddress) {
    // The ticket address is set in the configuration above the `kanban` header, so this body goes
    // through the dispatch, which must hand the setting on to the board.
    const Diagram d =
        parseDiagramBody(lines("---\nconfig:\n  kanban:\n    ticketBaseUrl: "
                               "'https://t.example/browse/#TICKET#'\n---\nkanban\nc[C]\n  a[A]@{ "
                               "ticket: MC-1 }\n  b[B]@{ ticket: 'a/b?c' }\n  n[N]"));
    ASSERT_EQ(d.kind, DiagramKind::kanban);
    const KanbanData& board = *d.kanban;
    EXPECT_EQ(board.ticketBaseUrl, "https://t.example/browse/#TICKET#");
    const auto& cards = board.columns[0].cards;
    EXPECT_EQ(kanbanTicketLink(board, cards[0]), "https://t.example/browse/MC-1");
    // The ticket `a/b?c` is percent-encoded before it replaces #TICKET#: the slash becomes %2F and
    // the question mark %3F. Left as they are, they would split the path and start a query.
    EXPECT_EQ(kanbanTicketLink(board, cards[1]), "https://t.example/browse/a%2Fb%3Fc")
        << "a ticket stays one piece";
    // A card without a ticket has no link, even when the board has an address.
    EXPECT_EQ(kanbanTicketLink(board, cards[2]), std::nullopt);
    // The board is copied because `board` refers to the const diagram; only the address differs,
    // so the missing link comes from its scheme.
    KanbanData script = board;
    script.ticketBaseUrl = "javascript:alert(1)//#TICKET#";
    EXPECT_EQ(kanbanTicketLink(script, cards[0]), std::nullopt) << "only http(s) addresses are linked";
}

} // namespace
} // namespace tarlo
