/*
 * Checks how a table diagram is sized and how rules and overrides colour its cells. Most tests
 * build a Diagram, hand it with a text measurer to `layoutTable`, and compare exact numbers, so a
 * change in the measurer's widths or the layout's padding shifts the expected values. Column
 * widths start from measured headers and cells, are held within limits, and may be replaced by
 * explicit widths. `evaluateCellRules` is tested directly, without a layout, because it needs only
 * rules, overrides, columns and rows.
 */
#include "engine/layout/kinds/TableLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarlo;

namespace {

// Rows are stored as given, with no check against the column count, so tests can pass rows that
// are too short, too long or have no columns at all.
Diagram table(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
    Diagram d;
    d.kind = DiagramKind::table;
    TableData data;
    for (auto& c : columns) data.columns.push_back({c});
    data.rows = std::move(rows);
    d.table = std::move(data);
    return d;
}

using Highlights = std::vector<TableCellHighlight>;

} // namespace

// Heuristic sizes: tableHeader and tableCell set 6.5 points a character, padded by 24 wide;
// "Ag" is 17 + 16 high in the header and 17 + 14 in a cell.
TEST(TableLayout, MeasuredWidthsHeightsAndEdges) {
    HeuristicTextMeasurer m;
    // The rows are ragged on purpose: "Bo" leaves two cells out and "extra" has no column, yet the
    // result still has three columns.
    Diagram d = table({"Name", "A", "Notes"},
                      {{"Alice", "1", std::string(80, 'x')}, {"Bo"}, {"x", "y", "z", "extra"}});
    LaidOutDiagram out = DiagramLayout::layoutTable(d, {.config = LayoutConfig{}, .measurer = m});
    ASSERT_TRUE(out.table);
    const LaidOutTable& t = *out.table;
    // "Name": 26 + 24 + 16 = 66 beats the widest cell (57); "A" is 31 + 16 = 47, raised to 48;
    // 80 characters stop at 320.
    EXPECT_EQ(t.columnWidths, (std::vector<double>{66, 48, 320}));
    // Edges are running sums of the widths, one more than there are columns: 0, 0 + 66, 66 + 48 =
    // 114, 114 + 320 = 434. The last one is also the table's width.
    EXPECT_EQ(t.columnEdges, (std::vector<double>{0, 66, 114, 434}));
    EXPECT_EQ(t.headerHeight, 33);
    EXPECT_EQ(t.rowHeight, 31);
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {434, 3 * 31 + 33}}));
    EXPECT_EQ(t.data, *d.table);
    // The layout shares the diagram's cells rather than copying them.
    EXPECT_EQ(&*t.data, &*d.table);
}

// A narrow font, where "[x] " is narrower than the checkbox glyph and gap drawn in its place.
struct NarrowMeasurer : TextMeasuring {
    // Each character is 3 wide, so "[x] " takes 12 against the 20 of glyph and gap. Sizing the
    // first checkbox cell as raw text would give 44 x 3 + 24 = 156, not the 164 expected below.
    Size size(std::string_view text, MeasuredFont) const override {
        return {3.0 * double(text.size()) + 24, 31};
    }
    // The width limit is ignored, so text never wraps with this measurer.
    Size size(std::string_view text, MeasuredFont font, double) const override { return size(text, font); }
};

// Checkbox cells are as wide as drawn: glyph 14, gap 6 (none without a label), then the label.
TEST(TableLayout, CheckboxCellsAreSizedAsDrawn) {
    NarrowMeasurer m;
    // One-letter headers stay narrow, 3 + 24 + 16 = 43, so they never decide a column's width
    // here.
    Diagram d = table({"D", "E", "F"}, {{"[x] " + std::string(40, 'a'), "[ ]", "[x] shipped"}});
    LaidOutDiagram out = DiagramLayout::layoutTable(d, {.config = LayoutConfig{}, .measurer = m});
    // 14 + 6 + 40 x 3 + 24 = 164; "[ ]" alone: 14 + 24 = 38, raised to 48; 14 + 6 + 21 + 24 = 65.
    EXPECT_EQ(out.table->columnWidths, (std::vector<double>{164, 48, 65}));
}

TEST(TableLayout, ExplicitWidthsReplaceOnlyUsableEntries) {
    HeuristicTextMeasurer m;
    // Equal titles and no rows give each column the same measured width, 66, which makes a
    // fallback to measuring easy to spot.
    Diagram d = table({"Name", "Name", "Name", "Name", "Name"}, {});
    // In order: zero falls back to 66, 2000 is cut to 1200, 20 is raised to 48, NaN falls back to
    // 66, and 100 is kept. The sixth entry has no column and is ignored.
    d.tableColumnWidths = std::vector<double>{0, 2000, 20, std::nan(""), 100, 500};
    LaidOutDiagram out = DiagramLayout::layoutTable(d, {.config = LayoutConfig{}, .measurer = m});
    EXPECT_EQ(out.table->columnWidths, (std::vector<double>{66, 1200, 48, 66, 100}));
    EXPECT_EQ(out.bounds.size.height, 33); // header only
}

TEST(TableLayout, NoColumnsGivesThePlaceholder) {
    HeuristicTextMeasurer m;
    Diagram noData;
    noData.kind = DiagramKind::table;
    // Absent table data and a table with rows but no columns must end the same way, with no
    // laid-out table and a fixed 160 x 48 area.
    for (const Diagram& d : {noData, table({}, {{"a"}})}) {
        LaidOutDiagram out = DiagramLayout::layoutTable(d, {.config = LayoutConfig{}, .measurer = m});
        EXPECT_FALSE(out.table);
        EXPECT_EQ(out.bounds, (Rect{{0, 0}, {160, 48}}));
    }
}

TEST(TableLayout, CellRulesAndOverrides) {
    using C = TableCellRule::Comparison;
    // The spaces around "Cost" are there to show that a rule finds its column after trimming both
    // names.
    std::vector<TableColumn> columns{{"Status"}, {" Cost "}};
    // The last row has no Cost cell, so number rules must cope with a missing cell as well as with
    // "n/a".
    std::vector<std::vector<std::string>> rows{
        {"Done ", "$250"}, {"open", "200"}, {"ERROR here", "n/a"}, {"done"}};
    struct Case {
        const char* name;
        // Rules are tried in order for a cell. "Done " satisfies both rules of the first case, and
        // takes green from the earlier one. "$250" counts as 250, so it exceeds 200, while the
        // cell "200" does not.
        std::vector<TableCellRule> rules;
        // In the last case the rule marks rows 0 to 3 blue. The overrides then move row 0 to the
        // end as red, clear row 1 whatever the case of "none", skip row 4 and column 2 as outside,
        // and add pink to a cell no rule touched.
        std::vector<TableCellOverride> overrides;
        // The order is part of the comparison: highlights from rules come first, by row, then
        // those from overrides.
        Highlights expected;
    } cases[] = {
        {"equals trims the cell, first rule wins",
         {{"status", C::equals, "done", "green"}, {"STATUS", C::contains, "o", "blue"}},
         {},
         {{0, 0, "green"}, {1, 0, "blue"}, {2, 0, "blue"}, {3, 0, "green"}}},
        {"header spaces and case still bind",
         {{"  cost", C::greaterThan, "200", "red"}},
         {},
         {{0, 1, "red"}}},
        {"equal numbers and non-numbers never compare",
         {{"Cost", C::lessThan, "200", "red"}, {"Cost", C::greaterThan, "abc", "red"}},
         {},
         {}},
        {"rule naming no column is dropped", {{"Owner", C::contains, "", "red"}}, {}, {}},
        {"override replaces and comes last, none clears, outside is ignored",
         {{"status", C::contains, "o", "blue"}},
         {{0, 0, "red"}, {1, 0, "NONE"}, {4, 0, "red"}, {0, 2, "red"}, {2, 1, "pink"}},
         {{2, 0, "blue"}, {3, 0, "blue"}, {0, 0, "red"}, {2, 1, "pink"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagramLayout::evaluateCellRules(c.rules, c.overrides, columns, rows), c.expected)
            << c.name;
    }
}

TEST(TableLayout, OverridesPassThroughUnchanged) {
    HeuristicTextMeasurer m;
    Diagram d = table({"A"}, {{"1"}});
    // One override lies outside the single row and the other clears, so neither can yield a
    // highlight, but both must survive in the laid-out list.
    d.tableCellOverrides = std::vector<TableCellOverride>{{1, 0, "red"}, {0, 0, "none"}};
    LaidOutDiagram out = DiagramLayout::layoutTable(d, {.config = LayoutConfig{}, .measurer = m});
    EXPECT_EQ(out.table->cellOverrides, *d.tableCellOverrides);
    EXPECT_TRUE(out.table->cellHighlights.empty());
}
