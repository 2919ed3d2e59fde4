// Table cells as the card shows them: inline Markdown only, and the shown rows in order.
#include "app/tables/TableInlineText.h"
#include "app/tables/TableRows.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tarlo {
namespace {

// Each case gives a source, the text left after the markup is taken out, and how many shown
// characters carry a format. For "an *e* and `c`" the shown text is "an e and c" and the count is
// 2, one for e and one for c.
TEST(MarkdownTableInlineText, OnlyInlineMarkupIsInterpreted) {
    struct Case {
        const char* name;
        const char* source;
        const char* shown;
        int formatted; // characters carrying a format
    } cases[] = {
        {"plain", "plain text", "plain text", 0},
        {"strong", "**b**", "b", 1},
        {"emphasis and code", "an *e* and `c`", "an e and c", 2},
        {"link shows its text", "[site](https://x.org)", "site", 4},
        {"heading stays literal", "# x", "# x", 0},
        {"list stays literal", "- x", "- x", 0},
        {"two spaces stay", "a  b", "a  b", 0},
        {"bold tag styles its text", "<b>x</b>", "x", 1},
        {"strong, em and code tags", "<strong>s</strong> <EM>e</EM> <code>c</code>", "s e c", 3},
        {"markdown inside a tag", "<del>**x**</del>", "x", 1},
        {"break tag is a space", "a<br>b<br/>c", "a b c", 0},
        {"other html stays literal", "<u>x</u> <b>open", "<u>x</u> <b>open", 0},
        {"image stays text", "![i](file:///etc/passwd)", "!i", 1},
        {"unclosed stays", "**open", "**open", 0},
        {"escaped star", "\\*x\\*", "*x*", 0},
        {"snake_case word", "snake_case_name", "snake_case_name", 0},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        InlineText t = MarkdownTableInlineText::attributed(c.source);
        EXPECT_EQ(t.text.toStdString(), c.shown) << c.name;
        int formatted = 0;
        // Adds up the lengths of the ranges, so overlapping ranges would count twice. The
        // "<del>**x**</del>" case expects 1, which means nested markup has to end up as one range.
        for (const auto& f : t.formats) formatted += f.length;
        EXPECT_EQ(formatted, c.formatted) << c.name;
        // By now attributed has been called once for this source, so the repeated call must still
        // give what parse gives.
        EXPECT_EQ(MarkdownTableInlineText::attributed(c.source), MarkdownTableInlineText::parse(c.source))
            << c.name;
    }
    InlineText strong = MarkdownTableInlineText::attributed("x **b**");
    ASSERT_EQ(strong.formats.size(), 1);
    // Positions refer to the shown text "x b", where b is at 2, and not to the source, where it is
    // at 4.
    EXPECT_EQ(strong.formats[0].start, 2);
    EXPECT_EQ(strong.formats[0].format.fontWeight(), QFont::Bold);
}

// Column A has the type and cells under test, and column B is filled with "x", so a row can be
// told apart only by its first cell.
TableData table(ColumnType type, std::vector<std::string> cells) {
    TableData d;
    d.columns = {{"A", ColumnAlignment::none, type}, {"B", ColumnAlignment::none, ColumnType::text}};
    for (std::string& c : cells) d.rows.push_back({c, "x"});
    return d;
}

TEST(TableRows, SortsByTypeWithTiesInSourceOrder) {
    struct Case {
        const char* name;
        ColumnType type;
        std::vector<std::string> cells;
        bool ascending;
        // Source row indexes in display order. Descending is not ascending reversed: for b, a, b
        // it gives 0, 2, 1, with the two b rows still in source order, where a reversal would give
        // 2, 0, 1. Cells that don't parse go last ascending and first descending, and they also
        // keep their source order.
        std::vector<size_t> shown;
    } cases[] = {
        {"text: numeric, case-blind", ColumnType::text, {"item 2", "item 10", "Item 1"}, true, {2, 0, 1}},
        {"text descending", ColumnType::text, {"item 2", "item 10", "Item 1"}, false, {1, 0, 2}},
        {"text ties keep order both ways", ColumnType::text, {"b", "a", "b"}, false, {0, 2, 1}},
        {"numbers, unparsable last", ColumnType::number, {"10", "9", "n/a", "$1,200"}, true, {1, 0, 3, 2}},
        {"numbers descending, unparsable first",
         ColumnType::number,
         {"10", "9", "n/a", "$1,200"},
         false,
         {2, 3, 0, 1}},
        {"infinity is no number", ColumnType::number, {"inf", "2", "nan", "1"}, true, {3, 1, 0, 2}},
        {"dates", ColumnType::date, {"2024-01-05", "2023-12-31", "soon"}, true, {1, 0, 2}},
        {"dates descending", ColumnType::date, {"2024-01-05", "2023-12-31", "soon"}, false, {2, 0, 1}},
        {"no keys: source order", ColumnType::number, {"x", "y"}, false, {0, 1}},
    };
    for (const Case& c : cases) {
        TableRowQuery q;
        q.sortColumn = 0;
        q.sortAscending = c.ascending;
        EXPECT_EQ(displayedRows(table(c.type, c.cells), q), c.shown) << c.name;
    }
}

TEST(TableRows, FiltersAndDistinctValues) {
    TableData d = table(ColumnType::text, {"a", "b", "a"});
    d.rows[1].resize(1); // row 1 lacks column B
    auto only = [](size_t column, std::set<std::string> allowed) {
        TableRowQuery q;
        // An entry lists the values a column may show, and a column without an entry is not
        // filtered. An empty set is therefore not the same as no filter: it lets no row through.
        q.filters[column] = std::move(allowed);
        return q;
    };
    TableRowQuery lostColumn;
    // The table has two columns, so index 7 names none. The sort has to be ignored and the rows
    // kept in source order.
    lostColumn.sortColumn = 7;
    const std::vector<std::tuple<const char*, TableRowQuery, std::vector<size_t>>> cases{
        {"nothing", TableRowQuery(), {0, 1, 2}},
        {"empty set keeps nothing", only(0, {}), {}},
        {"value", only(0, {"a"}), {0, 2}},
        {"short rows match the empty value", only(1, {""}), {1}},
        {"sort column out of range", lostColumn, {0, 1, 2}},
    };
    for (const auto& [name, query, shown] : cases) EXPECT_EQ(displayedRows(d, query), shown) << name;
    // The repeated x is listed once, and short row 1 counts as an empty value, just as it does in
    // the filter case above.
    EXPECT_EQ(distinctValues(d, 1), (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(distinctValues(d, 0), (std::vector<std::string>{"a", "b"}));
}

} // namespace
} // namespace tarlo
