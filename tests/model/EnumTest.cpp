/*
 * Pins the string values that the model's enums use in JSON, and the small helpers for diagram
 * directions. For each enum listed here, checkEnum walks allCases, sends every case through
 * rawValue, JSON text and fromRawValue, and compares the collected strings with a literal list.
 * Those strings are what written documents hold, so renaming, adding or reordering a case shows up
 * as a failure here and the list has to be changed along with the enum. The last two tests cover
 * reversed directions and the lenient reading of direction tokens.
 */
#include "engine/model/Diagram.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// Checks the full list of string values of E, in case order, their JSON round trip, and
// that each rejected text fails both construction and decoding.
template <class E>
void checkEnum(const std::vector<std::string>& expected, const std::vector<std::string>& rejected) {
    // Collected over the loop and compared once at the end, so a missing, extra or misplaced case
    // fails even when every single case codes well.
    std::vector<std::string> actual;
    for (E e : allCases<E>()) {
        actual.emplace_back(rawValue(e));
        Json j = e; // must be the string value, never nlohmann's integer coding of enums
        // ASSERT_TRUE returns from this function only, which must therefore be void; the enums
        // after this one are still checked.
        ASSERT_TRUE(j.is_string()) << rawValue(e);
        // Goes through JSON text and not only a Json value, so quoting and parsing are covered as
        // well.
        EXPECT_EQ(readJson(writeJson(j)).get<E>(), e);
        // The direct way back from text must agree with the JSON way, since both read the same
        // strings.
        EXPECT_EQ(fromRawValue<E>(rawValue(e)), e);
    }
    EXPECT_EQ(actual, expected);
    // Unknown text gives an empty result from fromRawValue but an exception from JSON decoding, so
    // callers of the two have to handle failure differently.
    for (const auto& text : rejected) {
        EXPECT_FALSE(fromRawValue<E>(text)) << text;
        EXPECT_THROW(Json(text).get<E>(), JsonError) << text;
    }
    // A number is refused even though 0 would be a valid position in the enum; accepting it would
    // tie stored data to the case order.
    EXPECT_THROW(Json(0).get<E>(), JsonError);
}

} // namespace

TEST(EnumTest, StringValuesInCaseOrder) {
    {
        // The trace lasts as long as its block, so a failure inside checkEnum names the enum it
        // was called for.
        SCOPED_TRACE("DiagramKind");
        // The rejected texts show that matching is exact: Sequence differs from sequence only in
        // its first letter, and classDiagram is not taken for class. The empty string is refused
        // too and does not turn into unknown, which is an ordinary case with its own text.
        checkEnum<DiagramKind>({"sequence",    "flowchart", "architecture", "class",    "er",     "state",
                                "gantt",       "mindmap",   "conceptmap",   "table",    "pie",    "xychart",
                                "timeline",    "journey",   "quadrant",     "gitgraph", "diff",   "treemap",
                                "requirement", "sankey",    "packet",       "c4",       "kanban", "radar",
                                "block",       "info",      "treeview",     "unknown"},
                               {"classDiagram", "mindMap", "gitGraph", "conceptMap", "", "Sequence"});
    }
    {
        SCOPED_TRACE("Direction");
        // TD is no stored value, although parseDirection below reads it as topToBottom; lower case
        // is refused here but accepted there.
        checkEnum<Direction>({"TB", "LR", "BT", "RL"}, {"TD", "tb", "topToBottom"});
    }
    {
        SCOPED_TRACE("NodeShape");
        // Values are camel case and compared letter by letter, so doublecircle does not match
        // doubleCircle.
        checkEnum<NodeShape>({"rectangle",
                              "rounded",
                              "stadium",
                              "subroutine",
                              "cylinder",
                              "circle",
                              "diamond",
                              "hexagon",
                              "asymmetric",
                              "parallelogram",
                              "parallelogramAlt",
                              "trapezoid",
                              "trapezoidAlt",
                              "doubleCircle",
                              "actor",
                              "participant",
                              "entity",
                              "stateNode",
                              "classBox",
                              "start",
                              "end",
                              "bar",
                              "textBlock",
                              "notchedRectangle",
                              "linedRectangle",
                              "dividedRectangle",
                              "windowPane",
                              "taggedRectangle",
                              "stackedRectangle",
                              "datastore",
                              "document",
                              "linedDocument",
                              "taggedDocument",
                              "stackedDocument",
                              "flag",
                              "delay",
                              "horizontalCylinder",
                              "linedCylinder",
                              "curvedTrapezoid",
                              "triangle",
                              "flippedTriangle",
                              "notchedPentagon",
                              "slopedRectangle",
                              "bowTieRectangle",
                              "crossedCircle",
                              "hourglass",
                              "bolt",
                              "braceLeft",
                              "braceRight",
                              "braces",
                              "smallCircle",
                              "boundary",
                              "control",
                              "entityGlyph",
                              "collections",
                              "queue",
                              "person",
                              "blockArrowRight",
                              "blockArrowLeft",
                              "blockArrowUp",
                              "blockArrowDown",
                              "blockArrowHorizontal",
                              "blockArrowVertical"},
                             {"square", "Rectangle", "doublecircle"});
    }
    {
        SCOPED_TRACE("BranchSide");
        checkEnum<BranchSide>({"left", "right"}, {"Left"});
    }
    {
        SCOPED_TRACE("EdgeLine");
        // Dotted is refused and is not mapped to the nearest case, dashed.
        checkEnum<EdgeLine>({"solid", "dashed", "thick", "invisible"}, {"dotted"});
    }
    {
        SCOPED_TRACE("ArrowKind");
        checkEnum<ArrowKind>({"none", "open", "filled", "async", "cross", "circle", "filledDiamond",
                              "hollowDiamond", "halfTop", "halfBottom", "stickTop", "stickBottom"},
                             {"arrow"});
    }
    {
        SCOPED_TRACE("ERCardinality");
        // Both ends of the range are spelled out in these values, so a bare one fails.
        checkEnum<ERCardinality>({"exactlyOne", "zeroOrOne", "oneOrMany", "zeroOrMany"}, {"one"});
    }
    {
        SCOPED_TRACE("NotePlacement");
        // The stored form is one word; leftOf written with a space, as in left of, does not match.
        checkEnum<NotePlacement>({"over", "leftOf", "rightOf"}, {"left of"});
    }
    {
        SCOPED_TRACE("SequenceFrameKind");
        // Else is refused because it is not a frame kind of its own, and brk because only the full
        // word break is stored.
        checkEnum<SequenceFrameKind>({"loop", "alt", "opt", "par", "critical", "break"}, {"brk", "else"});
    }
    {
        SCOPED_TRACE("GanttTaskStatus");
        // The short form crit is the stored one here, and the full word critical fails, the
        // reverse of break above.
        checkEnum<GanttTaskStatus>({"normal", "done", "active", "crit", "milestone", "vert"}, {"critical"});
    }
    {
        SCOPED_TRACE("GanttTickUnit");
        checkEnum<GanttTickUnit>({"day", "week", "month"}, {"year"});
    }
    {
        SCOPED_TRACE("GitCommitType");
        checkEnum<GitCommitType>({"normal", "highlight", "reverse"}, {"HIGHLIGHT"});
    }
    {
        SCOPED_TRACE("DiffLineKind");
        checkEnum<DiffLineKind>({"context", "add", "remove"}, {"added"});
    }
    {
        SCOPED_TRACE("ChartSeriesKind");
        checkEnum<ChartSeriesKind>({"bar", "line"}, {"area"});
    }
    {
        SCOPED_TRACE("ColumnAlignment");
        checkEnum<ColumnAlignment>({"none", "left", "center", "right"}, {"centre"});
    }
    {
        SCOPED_TRACE("ColumnType");
        checkEnum<ColumnType>({"text", "number", "date"}, {"string"});
    }
    {
        SCOPED_TRACE("TableCellRule::Comparison");
        // The comparison is stored as a word and never as its operator sign.
        checkEnum<TableCellRule::Comparison>({"equals", "contains", "greaterThan", "lessThan"}, {">"});
    }
}

TEST(EnumTest, DirectionReversal) {
    struct Case {
        Direction d;
        bool reversed;
        Direction forward;
    };
    // Covers all four directions. The two reversed ones map to the forward direction on the same
    // axis, so bottomToTop becomes topToBottom and never leftToRight; the forward ones map to
    // themselves.
    const Case cases[] = {{Direction::topToBottom, false, Direction::topToBottom},
                          {Direction::leftToRight, false, Direction::leftToRight},
                          {Direction::bottomToTop, true, Direction::topToBottom},
                          {Direction::rightToLeft, true, Direction::leftToRight}};
    for (const auto& c : cases) {
        EXPECT_EQ(isReversed(c.d), c.reversed) << rawValue(c.d);
        EXPECT_EQ(unreversed(c.d), c.forward) << rawValue(c.d);
    }
}

TEST(EnumTest, ParseDirection) {
    struct Case {
        const char* name;
        const char* token;
        Direction expected;
    };
    // Parsing trims spaces, tabs and the no-break space, ignores letter case and allows text after
    // the match, so BTX still reads as bottomToTop. A line feed is not trimmed: it stays in front
    // of LR, nothing matches, and the result is the fallback topToBottom, as for empty or unknown
    // text. There is no error result, so a caller cannot tell a bad token from TB.
    const Case cases[] = {
        {"lowerWithSpaceAndTab", " \tlr  ", Direction::leftToRight},
        {"btWithMore", "BTX", Direction::bottomToTop},
        {"rlThenBt", "RLBT", Direction::rightToLeft},
        {"td", "TD", Direction::topToBottom},
        {"tb", "TB", Direction::topToBottom},
        {"empty", "", Direction::topToBottom},
        {"unknown", "sideways", Direction::topToBottom},
        {"noBreakSpaceTrimmed", "\u00A0rl", Direction::rightToLeft},
        {"lineFeedNotTrimmed", "\nLR", Direction::topToBottom},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDirection(c.token), c.expected) << c.name;
}
