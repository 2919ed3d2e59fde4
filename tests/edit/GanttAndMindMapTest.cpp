// Gantt task moves and resizes, and mind-map subtree moves.

#include <gtest/gtest.h>

#include "engine/edit/GanttEditor.h"
#include "engine/edit/LineRules.h"
#include "engine/edit/MindMapEditor.h"

using namespace tarlo;

namespace {

using Lines = std::vector<std::string>;
using Edge = GanttEditor::ResizeEdge;

// The rewritten task line (the body's last line), or "<none>".
std::string edited(const std::optional<Lines>& lines) {
    return lines ? lines->back() : "<none>";
}

// The task under edit has to come last, because edited() looks at the last line.
Lines gantt(std::vector<std::string> tasks) {
    Lines lines = {"gantt", "  dateFormat YYYY-MM-DD"};
    lines.insert(lines.end(), tasks.begin(), tasks.end());
    return lines;
}

TEST(GanttEditorTest, Moves) {
    struct Case {
        const char* name;
        Lines lines;
        std::string title;
        // occurrence counts tasks of the same title from 0; days may be negative.
        int64_t occurrence, days;
        std::string expected;
    };
    // A move writes a fixed start date. A runs 3 days from 2024-01-01 and ends on 2024-01-04, so
    // Build, after a1, moved by 2 starts on 2024-01-06 and loses its dependency. Task and Plan
    // take their start from A's end and move by 1 to 2024-01-05. The new date keeps the declared
    // format, and a body without a date offers no start to shift. The extreme deltas must be
    // refused without overflowing, since signed overflow is undefined.
    const Case cases[] = {
        {"start and length", gantt({"Design :a1, 2024-01-01, 5d"}), "Design", 0, 3,
         "Design :a1, 2024-01-04, 5d"},
        {"both dates", gantt({"Design : a1 , 2024-01-01 , 2024-01-06"}), "Design", 0, -1,
         "Design :a1, 2023-12-31, 2024-01-05"},
        {"dependency becomes date", gantt({"A :a1, 2024-01-01, 3d", "Build :b1, after a1, 2d"}), "Build", 0,
         2, "Build :b1, 2024-01-06, 2d"},
        {"start from previous", gantt({"A :a1, 2024-01-01, 3d", "Task :3d"}), "Task", 0, 1,
         "Task :2024-01-05, 3d"},
        {"status stays first", gantt({"Fix :crit, f1, 2024-03-01, 1d"}), "Fix", 0, 2,
         "Fix :crit, f1, 2024-03-03, 1d"},
        {"no fields", gantt({"A :a1, 2024-01-01, 3d", "Plan :"}), "Plan", 0, 1, "Plan :2024-01-05"},
        {"milestone moves", gantt({"M :milestone, m1, 2024-01-01, 0d"}), "M", 0, 1,
         "M :milestone, m1, 2024-01-02, 0d"},
        {"second occurrence",
         gantt({"Review :2024-01-01, 1d", "%% c", "section S", "Review :2024-01-05, 1d"}), "Review", 1, 1,
         "Review :2024-01-06, 1d"},
        {"other date format", Lines{"gantt", "dateFormat DD/MM/YYYY", "T :t, 30/12/2023, 2d"}, "T", 0, 3,
         "T :t, 02/01/2024, 2d"},
        {"zero delta", gantt({"D :2024-01-01, 1d"}), "D", 0, 0, "<none>"},
        {"unknown title", gantt({"D :2024-01-01, 1d"}), "X", 0, 1, "<none>"},
        {"no epoch", Lines{"gantt", "D :3d"}, "D", 0, 1, "<none>"},
        {"huge delta", gantt({"D :2024-01-01, 1d"}), "D", 0, INT64_MAX, "<none>"},
        {"negative huge delta", gantt({"D :2024-01-01, 1d"}), "D", 0, INT64_MIN, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edited(GanttEditor::moveTask(c.title, c.occurrence, c.days, c.lines)), c.expected)
            << c.name;
}

TEST(GanttEditorTest, Resizes) {
    struct Case {
        const char* name;
        std::string line;
        Edge edge;
        int64_t days;
        std::string expected;
    };
    // A trailing resize changes the end, a leading one the start while the end stays. 2w is 14
    // days: 7 more make 21, written 3w, but 1 more makes 15, which is no whole number of weeks and
    // becomes 15d. At least one day is left, so a leading move of 15 stops on 2024-01-19, the day
    // before the end. If that limit leaves the task as it was, the result is nullopt, as for a
    // milestone.
    const Case cases[] = {
        {"weeks stay weeks", "Test :t1, 2024-01-01, 2w", Edge::trailing, 7, "Test :t1, 2024-01-01, 3w"},
        {"weeks to days", "Test :t1, 2024-01-01, 2w", Edge::trailing, 1, "Test :t1, 2024-01-01, 15d"},
        {"at least a day", "Test :t1, 2024-01-01, 2w", Edge::trailing, -20, "Test :t1, 2024-01-01, 1d"},
        {"upper-case unit", "Test :t1, 2024-01-01, 2W", Edge::trailing, 7, "Test :t1, 2024-01-01, 21d"},
        {"end date moves", "Test :t1, 2024-01-10, 2024-01-20", Edge::trailing, 2,
         "Test :t1, 2024-01-10, 2024-01-22"},
        {"leading keeps end", "Test :t1, 2024-01-10, 2024-01-20", Edge::leading, 3,
         "Test :t1, 2024-01-13, 2024-01-20"},
        {"leading to one day", "Test :t1, 2024-01-10, 2024-01-20", Edge::leading, 15,
         "Test :t1, 2024-01-19, 2024-01-20"},
        {"leading grows duration", "Test :t1, 2024-01-10, 5d", Edge::leading, -2, "Test :t1, 2024-01-08, 7d"},
        {"one day cannot shrink", "Test :t1, 2024-01-10, 1d", Edge::trailing, -3, "<none>"},
        {"milestone", "M :milestone, m1, 2024-01-01, 0d", Edge::trailing, 1, "<none>"},
        {"huge", "Test :t1, 2024-01-10, 5d", Edge::leading, INT64_MIN, "<none>"},
    };
    // The title is cut at the first space, so tasks in this table need one-word titles.
    for (const Case& c : cases)
        EXPECT_EQ(edited(GanttEditor::resizeTask(c.line.substr(0, c.line.find(' ')), 0, c.edge, c.days,
                                                 gantt({c.line}))),
                  c.expected)
            << c.name;
    EXPECT_EQ(GanttEditor::durationText(14, 'w'), "2w");
    // Zero also divides evenly into weeks, yet it is written in days.
    EXPECT_EQ(GanttEditor::durationText(0, 'w'), "0d");
}

TEST(MindMapEditorTest, Moves) {
    const Lines outline = {"mindmap", "  Root", "    A", "      A1", "    B"};
    const Lines siblings = {"mindmap", "  P", "    A", "    X", "    B", "    C"};
    // Indentation stays in the joined string, so a node at the right place but the wrong depth
    // still fails.
    auto order = [](const std::optional<Lines>& lines) {
        std::string out;
        if (!lines) return std::string("<none>");
        for (const std::string& line : *lines) out += line + "|";
        return out;
    };
    struct Case {
        const char* name;
        const Lines& lines;
        std::string node, parent;
        // Slot among the parent's children as they are before the move, with the moved node still
        // counted.
        int64_t index;
        std::string expected;
    };
    // With children A, X, B, C, index 3 means before C and gives A, B, X, C. Indices 1 and 2 are
    // the slots on either side of X, so the order stays, but the lines are still returned. Indices
    // outside the list are clamped to its ends. Moving a node under itself or a descendant is
    // refused, as it would cut the subtree off from the root.
    const Case cases[] = {
        {"to other parent", outline, "A1", "B", 0, "mindmap|  Root|    A|    B|      A1|"},
        {"past the end", outline, "B", "A", 5, "mindmap|  Root|    A|      A1|      B|"},
        {"sibling index 3", siblings, "X", "P", 3, "mindmap|  P|    A|    B|    X|    C|"},
        {"sibling index 1", siblings, "X", "P", 1, "mindmap|  P|    A|    X|    B|    C|"},
        {"sibling index 2", siblings, "X", "P", 2, "mindmap|  P|    A|    X|    B|    C|"},
        {"sibling last", siblings, "X", "P", 4, "mindmap|  P|    A|    B|    C|    X|"},
        {"sibling first", siblings, "X", "P", -3, "mindmap|  P|    X|    A|    B|    C|"},
        {"under itself", outline, "A", "A", 0, "<none>"},
        {"under descendant", outline, "A", "A1", 0, "<none>"},
        {"root under descendant", outline, "Root", "B", 0, "<none>"},
        {"unknown parent", outline, "A", "Z", 0, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(MindMapEditor::moveNode(c.node, {c.parent, c.index, std::nullopt}, c.lines)),
                  c.expected)
            << c.name;
}

TEST(MindMapEditorTest, IndentationAndLines) {
    EXPECT_EQ(MindMapEditor::indentUnit({"mindmap", "    R", "        A"}), 4);
    // A lone root has no child to measure a step from, and the unit is 2.
    EXPECT_EQ(MindMapEditor::indentUnit({"mindmap", "  R"}), 2);
    // A tab-indented outline stays tab-indented at any depth; a comment closing the subtree
    // moves with it, the blank line after it stays.
    const Lines tabs = {"mindmap", "R", "\tA", "\t\tA1", "\t%% note", "", "\tB"};
    EXPECT_EQ(MindMapEditor::moveNode("A1", {"B", 0, std::nullopt}, tabs),
              (Lines{"mindmap", "R", "\tA", "", "\tB", "\t\tA1", "\t%% note"}));
    // A goes one level deeper, so its child and the comment gain one tab as well.
    EXPECT_EQ(MindMapEditor::moveNode("A", {"B", 0, std::nullopt}, tabs),
              (Lines{"mindmap", "R", "", "\tB", "\t\tA", "\t\t\tA1", "\t\t%% note"}));
    // The opposite shift: A1 goes from two tabs to one, and the comment, which had one, is left
    // with none.
    EXPECT_EQ(MindMapEditor::moveNode("A1", {"R", 0, std::nullopt}, tabs),
              (Lines{"mindmap", "R", "\tA1", "%% note", "\tA", "", "\tB"}));
    // A blank line inside a block moved deeper is filled with the outline's own character.
    EXPECT_EQ(
        MindMapEditor::moveNode("A", {"B", 0, std::nullopt}, {"mindmap", "R", "\tA", "", "\t\tA1", "\tB"}),
        (Lines{"mindmap", "R", "\tB", "\t\tA", "\t", "\t\t\tA1"}));
    // Spaces stay spaces.
    EXPECT_EQ(MindMapEditor::moveNode("A", {"B", 0, std::nullopt}, {"mindmap", "R", "  A", "    A1", "  B"}),
              (Lines{"mindmap", "R", "  B", "    A", "      A1"}));
    EXPECT_TRUE(MindMapEditor::isLinkLine("A-->B"));
    // An arrow with nothing before it, or a single hyphen between words, is ordinary node text.
    EXPECT_FALSE(MindMapEditor::isLinkLine("-> word"));
    EXPECT_FALSE(MindMapEditor::isLinkLine("a - b"));
    // The header is index 0, the first of two equal nodes wins, and a node whose text merely
    // begins like the header is an ordinary line.
    EXPECT_EQ(MindMapEditor::lineIndex("x", {"mindmap", "  Mindmaps rock", "  x", "  x"}), 2u);
    // placement reports where a node sits now, in the form that moveNode takes as its target. The
    // root has no parent, hence nullopt below.
    EXPECT_EQ(MindMapEditor::placement("A1", {"mindmap", "R", "  A", "    A1"}),
              (MindMapEditor::DropTarget{"A", 0, std::nullopt}));
    EXPECT_EQ(MindMapEditor::placement("R", {"mindmap", "R", "  A"}), std::nullopt);
    EXPECT_TRUE(isBlankOrCommentLine(" \t "));
    EXPECT_TRUE(isBlankOrCommentLine("   %% c"));
    EXPECT_FALSE(isBlankOrCommentLine("A %% c"));
}

} // namespace
