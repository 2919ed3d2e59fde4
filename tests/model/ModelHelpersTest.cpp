/*
 * Checks small rules of the document model that other code leans on: unquoting and trimming text,
 * merging styles, default labels and ids, edge ids, excluded days in gantt charts, diff paths,
 * quadrant lists and access to a document's blocks. Each test is a plain table or a few direct
 * calls, and none depends on another. Many rows sit on an edge, such as an empty text, a single
 * quote sign or a huge offset.
 */
#include "engine/model/TarloDocument.h"
#include "engine/text/Text.h"

#include <gtest/gtest.h>

using namespace tarlo;

TEST(ModelHelpersTest, Unquote) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    // Trims spaces and tabs, then removes one pair of outer quotes if both are there. One quote
    // sign alone is not a pair, so it stays. A line feed is not trimmed, so the text ends in it
    // and not in a quote, and nothing is removed. A quote with a combining mark counts as a
    // different character from a plain quote.
    const Case cases[] = {
        {"quotedWordWithSpacesAround", "  \"word\"\t", "word"},
        {"innerSpacesKept", "\" a b \"", " a b "},
        {"twoQuotes", "\"\"", ""},
        {"singleQuote", "\"", "\""},
        {"openOnly", " \"abc ", "\"abc"},
        {"lineFeedNotTrimmed", "\"word\"\n", "\"word\"\n"},
        {"innerQuotesKept", "\"a\"b\"", "a\"b"},
        {"plain", " text ", "text"},
        {"quoteWithCombiningMarkIsOneCharacter", "\"\u0301", "\"\u0301"},
    };
    for (const auto& c : cases) EXPECT_EQ(unquote(c.in), c.out) << c.name;
}

TEST(ModelHelpersTest, StyleMergeKeepsNewerFields) {
    NodeStyle older{.fill = "red", .stroke = "blue", .strokeWidth = 2};
    NodeStyle fillOnly{.fill = "green"};
    // The style that merged is called on wins where it has a value: fill stays green, and stroke
    // and width come from older.
    EXPECT_EQ(fillOnly.merged(older), (NodeStyle{.fill = "green", .stroke = "blue", .strokeWidth = 2}));
    EXPECT_EQ(NodeStyle{}.merged(older), older);
    EXPECT_EQ(older.merged(NodeStyle{}), older);
    EXPECT_EQ(NodeStyle{.strokeWidth = 0}.merged(older).strokeWidth, 0); // zero is a set value
}

TEST(ModelHelpersTest, LabelAndIdDefaults) {
    EXPECT_EQ(Node::make("A").label, "A");
    // An empty label that is passed on purpose is kept; only a left-out label falls back to the
    // id.
    EXPECT_EQ(Node::make("A", "").label, "");
    EXPECT_EQ(Group::make("g").label, "g");
    EXPECT_EQ(Group::make("g", "G").label, "G");
    EXPECT_EQ(TimelinePeriod::make("2020").id, "2020");
    EXPECT_EQ(JourneyStep::make("Go").id, "Go");
    EXPECT_EQ(JourneyStep::make("Go", 1, {}, "", "X").id, "X");
    EXPECT_NE(JourneyStep::make("Go", 1, {}, "", "X"), JourneyStep::make("Go"));
}

TEST(ModelHelpersTest, EdgeIds) {
    struct Case {
        const char* from;
        const char* to;
        int64_t order;
        const char* id;
    };
    // The names go into the id unescaped, so a->b and c#1 with order 2 give a->b->c#1#2. Compare
    // such ids as a whole and do not split them to get the ends back.
    const Case cases[] = {{"A", "B", 0, "A->B#0"},
                          {"A", "B", 12, "A->B#12"},
                          {"a->b", "c#1", 2, "a->b->c#1#2"},
                          {"x", "y", -3, "x->y#-3"}};
    for (const auto& c : cases) {
        Edge e = Edge::make(c.from, c.to, c.order);
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(edgeID(c.from, c.to, c.order), c.id);
    }
}

TEST(ModelHelpersTest, GanttExclusion) {
    const Date monday = Date::fromDay(std::chrono::sys_days{std::chrono::year{2024} / 1 / 1});
    GanttExcludes weekends{.excludeWeekends = true};
    GanttExcludes mondays{.excludeWeekdays = {2}};
    GanttExcludes single{.excludeDayOffsets = {-4, 3}};
    struct Case {
        const char* name;
        const GanttExcludes& excludes;
        int64_t offset;
        bool excluded;
    };
    // Offsets are days from a Monday, so 5 and 6 are the weekend and -1 is the Sunday before. In
    // excludeWeekdays 2 stands for Monday, and 700 is again a Monday, being 100 full weeks later.
    // INT64_MAX is a multiple of 7 too, but an offset that far out must come back as not excluded.
    const Case cases[] = {
        {"friday", weekends, 4, false},
        {"saturday", weekends, 5, true},
        {"sunday", weekends, 6, true},
        {"nextMonday", weekends, 7, false},
        {"sundayBefore", weekends, -1, true},
        {"mondayItself", mondays, 0, true},
        {"tuesday", mondays, 1, false},
        {"mondayLater", mondays, 700, true},
        {"mondayBefore", mondays, -7, true},
        {"listedOffset", single, 3, true},
        {"listedNegative", single, -4, true},
        {"unlisted", single, 2, false},
        {"hugeOffset", mondays, INT64_MAX, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.excludes.isExcluded(c.offset, monday), c.excluded) << c.name;
    // Part-way through the epoch's day still counts from that day.
    EXPECT_TRUE(weekends.isExcluded(5, Date{monday.secondsSinceReferenceDate + 86399}));
    EXPECT_FALSE(single.isEmpty());
    EXPECT_TRUE(GanttExcludes{}.isEmpty());
}

TEST(ModelHelpersTest, DiffPaths) {
    struct Case {
        const char* oldPath;
        const char* newPath;
        bool rename;
        const char* display;
    };
    // A rename needs two different real paths; an empty path or /dev/null on either side rules it
    // out. The display path is the new one if it is real, else the old one, else empty, as when
    // both are /dev/null.
    const Case cases[] = {
        {"a.txt", "b.txt", true, "a.txt \u2192 b.txt"},
        {"/dev/null", "n.txt", false, "n.txt"},
        {"gone.txt", "/dev/null", false, "gone.txt"},
        {"", "", false, ""},
        {"same", "same", false, "same"},
        {"a", "", false, "a"},
        {"/dev/null", "/dev/null", false, ""},
    };
    for (const auto& c : cases) {
        DiffFile f{c.oldPath, c.newPath, 0, 0, {}, false};
        EXPECT_EQ(f.isRename(), c.rename) << c.oldPath << " " << c.newPath;
        EXPECT_EQ(f.displayPath(), c.display) << c.oldPath << " " << c.newPath;
    }
    EXPECT_TRUE((DiffFile{"/dev/null", "n", 0, 0, {}, false}).isNewFile());
    EXPECT_TRUE((DiffFile{"o", "/dev/null", 0, 0, {}, false}).isDeletedFile());
}

TEST(ModelHelpersTest, QuadrantListsAreBroughtToFour) {
    QuadrantData none = QuadrantData::make({}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(none.quadrantTitles, std::vector<std::optional<std::string>>(4));
    EXPECT_EQ(none.quadrantStyles, std::vector<NodeStyle>(4));
    // The six titles are cut to the first four, and the two styles are filled up with default
    // ones.
    QuadrantData six = QuadrantData::make({}, {}, {}, {}, {"1", "2", "3", "4", "5", "6"},
                                          {NodeStyle{.fill = "a"}, NodeStyle{.fill = "b"}}, {});
    EXPECT_EQ(six.quadrantTitles, (std::vector<std::optional<std::string>>{"1", "2", "3", "4"}));
    EXPECT_EQ(six.quadrantStyles[1].fill, "b");
    EXPECT_EQ(six.quadrantStyles[3], NodeStyle{});
    // The wide space U+3000 is trimmed like an ordinary one, while the line feed below stays.
    EXPECT_EQ(trim("\t a \u3000"), "a");
    EXPECT_EQ(trim(" a\n"), "a\n");
}

TEST(ModelHelpersTest, DocumentBlocks) {
    Diagram a = Diagram::blank(DiagramKind::pie, "pie");
    Diagram b = Diagram::blank(DiagramKind::gantt, "gantt");
    b.cardPosition = Point{1, 2};
    TarloDocument doc;
    doc.frontmatter = {{"Title", "Upper"}};
    doc.blocks = {DocBlock{DocBlock::Prose{"text", 1, Point{3, 4}}}, DocBlock{a},
                  DocBlock{DocBlock::Image{"i.png", "", 5, std::nullopt}}, DocBlock{b}};
    // Keys are case-sensitive, so Title does not supply the title. Once the key title exists, its
    // empty value is returned as a set title.
    EXPECT_FALSE(doc.title());
    doc.frontmatter["title"] = "";
    EXPECT_EQ(doc.title(), "");
    // Only diagram blocks are returned, in document order.
    EXPECT_EQ(doc.diagrams(), (std::vector<Diagram>{a, b}));
    EXPECT_TRUE(diagrams({}).empty());
    // Prose carries its own position, while a diagram block reports the diagram's cardPosition;
    // without one the position is unset.
    EXPECT_EQ(doc.blocks[0].position(), (Point{3, 4}));
    EXPECT_FALSE(doc.blocks[1].position());
    EXPECT_FALSE(doc.blocks[2].position());
    EXPECT_EQ(doc.blocks[3].position(), (Point{1, 2}));
}
