/*
 * Pins down how pipe tables are read, from single lines up to whole diagrams. The parameterised
 * cases feed splitRow one line each, the row and separator checks decide what a line is, and the
 * parse tests combine these into columns, alignments, types and rows. Nothing is shared between
 * tests, so each can run alone.
 */
#include <gtest/gtest.h>

#include "engine/parse/TableParser.h"

namespace tarlo {
namespace {

using Cells = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string line;
    Cells cells;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as SplitCase.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, Splits) {
    EXPECT_EQ(TableParser::splitRow(GetParam().line), GetParam().cells);
}

// A pipe at either end is a frame, not a cell border, yet a lone "|" still yields one empty cell.
// A backslash escapes only a pipe or another backslash: "\n" written as two characters stays as it
// is, and a final "\|" is cell text, so "b |" keeps its pipe. The names become test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(TableParser, SplitCases,
                         ::testing::Values(SplitCase{"OuterPipesOptional", "a | b", {"a", "b"}},
                                           SplitCase{"Framed", " | a | b | ", {"a", "b"}},
                                           SplitCase{"EmptyCellKept", "| | x |", {"", "x"}},
                                           SplitCase{"LonePipe", "|", {""}},
                                           SplitCase{"DoublePipe", "||", {""}},
                                           SplitCase{"NoPipe", "plain", {"plain"}},
                                           SplitCase{"EscapedPipe", "| a \\| b | c |", {"a | b", "c"}},
                                           SplitCase{"EscapedBackslash", "| a \\\\ | c |", {"a \\", "c"}},
                                           SplitCase{"OtherEscapeKept", "| \\n | c\\", {"\\n", "c\\"}},
                                           SplitCase{"TrailingEscapedPipeKept", "| a | b \\|", {"a", "b |"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableParser, RowAndSeparatorTests) {
    EXPECT_TRUE(TableParser::isTableRow(" a | b"));
    EXPECT_FALSE(TableParser::isTableRow("   "));
    EXPECT_FALSE(TableParser::isTableRow("plain"));
    // One dash is enough, and colons may stand only at the ends.
    for (const char* cell : {"---", ":--", "--:", ":-:", "-"})
        EXPECT_TRUE(TableParser::isSeparatorRow(cell)) << cell;
    for (const char* cell : {":", "", "- -", "-x-", "  "})
        EXPECT_FALSE(TableParser::isSeparatorRow(cell)) << cell;
}

TEST(TableParser, ParsesColumnsAlignmentsAndRows) {
    // The separator has three cells for four headers, so Note gets no alignment. The blank line
    // between header and separator is skipped.
    std::vector<std::string> lines{"| Name | Qty | When | Note |",       "",      "|:---|---:|:-:|",
                                   "| a | 1 | 2024-01-02 | x | extra |", "| b |", "|  |  |"};
    Diagram d = TableParser::parse(lines);
    EXPECT_EQ(d.kind, DiagramKind::table);
    EXPECT_EQ(d.bodyStartLine, 0);
    EXPECT_EQ(d.rawSource, "| Name | Qty | When | Note |\n\n|:---|---:|:-:|\n| a | 1 | 2024-01-02 | x | "
                           "extra |\n| b |\n|  |  |");
    ASSERT_TRUE(d.table);
    // Qty and When keep their number and date types although the later rows leave those cells
    // empty.
    EXPECT_EQ(d.table->columns,
              (std::vector<TableColumn>{{"Name", ColumnAlignment::left, ColumnType::text},
                                        {"Qty", ColumnAlignment::right, ColumnType::number},
                                        {"When", ColumnAlignment::center, ColumnType::date},
                                        {"Note", ColumnAlignment::none, ColumnType::text}}));
    // Rows are fitted to the four headers: "extra" is cut off, and "b" is padded with three empty
    // cells.
    EXPECT_EQ(d.table->rows,
              (std::vector<Cells>{{"a", "1", "2024-01-02", "x"}, {"b", "", "", ""}, {"", "", "", ""}}));
    // Held with no spare capacity: a long document keeps every table it shows.
    EXPECT_EQ(d.rawSource.capacity(), d.rawSource.size());
    EXPECT_EQ(d.table->columns.capacity(), d.table->columns.size());
    EXPECT_EQ(d.table->rows.capacity(), d.table->rows.size());
    for (const Cells& row : d.table->rows) EXPECT_EQ(row.capacity(), row.size());
    // Parsing the same lines twice gives two diagrams with different ids.
    EXPECT_NE(TableParser::parse(lines).id, d.id);
}

TEST(TableParser, TooFewLinesGiveEmptyTable) {
    for (const std::vector<std::string>& lines : {std::vector<std::string>{}, {"| a |", "  "}}) {
        Diagram d = TableParser::parse(lines);
        ASSERT_TRUE(d.table);
        EXPECT_TRUE(d.table->columns.empty());
        EXPECT_TRUE(d.table->rows.empty());
    }
    // The second line is no valid separator, yet the header still gives its columns and that line
    // does not turn into a row.
    Diagram headerOnly = TableParser::parse({"| a | b |", "|-x-|"});
    EXPECT_EQ(headerOnly.table->columns.size(), 2u);
    EXPECT_TRUE(headerOnly.table->rows.empty());
}

} // namespace
} // namespace tarlo
