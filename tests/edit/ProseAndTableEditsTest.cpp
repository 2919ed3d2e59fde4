// Prose cards and text, quadrant points, and pipe-table rows and cells.

#include <gtest/gtest.h>

#include "engine/edit/TarloEdit.h"

using namespace tarlo;

namespace {

// The result is computed while the case list is built, so checkEdits merely compares. A mismatch
// is reported under the case's name and the remaining cases still run.
struct EditCase {
    const char* name;
    std::string result;
    std::string expected;
};

void checkEdits(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(TarloEditProse, Positions) {
    const std::string text = "Intro\n\nPara one\nstill one\n";
    std::string once = TarloEdit::setProsePosition(text, 3, 10, 20);
    checkEdits({
        {"inserted above", once, "Intro\n\n<!-- tarlo: pos x=10 y=20 -->\nPara one\nstill one\n"},
        {"dropped twice keeps one", TarloEdit::setProsePosition(once, 3, 1.234, 5),
         "Intro\n\n<!-- tarlo: pos x=1.23 y=5 -->\nPara one\nstill one\n"},
        {"removed", TarloEdit::removeProsePosition(once, 3), text},
        {"no comment to remove", TarloEdit::removeProsePosition(text, 3), text},
        {"line past end", TarloEdit::setProsePosition(text, 99, 1, 1), text},
    });
}

// A prose block runs from one diagram (or the top) to the next.
TEST(TarloEditProse, ReplaceAndDelete) {
    const std::string pie = "```mermaid\npie\n```\n";
    const std::string text = pie + "\n<!-- tarlo: pos x=1 y=2 -->\nOld text\nmore\n\n\n" + pie;
    // The marker tells a refusal apart from an edit that returns an empty text.
    auto replaced = [&](int64_t line, std::string markdown) {
        return TarloEdit::replaceProse(text, line, markdown).value_or("<none>");
    };
    // Line breaks at the end of the new text are dropped, and the blank lines already in the
    // document are kept. Text of nothing but whitespace deletes the block with its comment, and
    // the three blank lines around it become two.
    checkEdits({
        {"keeps comment and blank lines", replaced(5, "New\n\n"),
         pie + "\n<!-- tarlo: pos x=1 y=2 -->\nNew\n\n\n" + pie},
        {"own comment replaces", replaced(5, "<!-- tarlo: pos x=5 y=5 -->\nNew"),
         pie + "\n<!-- tarlo: pos x=5 y=5 -->\nNew\n\n\n" + pie},
        {"deleted with one blank", replaced(5, "  \n"), pie + "\n\n" + pie},
        {"top block deleted", TarloEdit::replaceProse("A\nB\n\n" + pie, 1, "").value_or("<none>"),
         "\n" + pie},
        {"diagram line is no prose", replaced(11, "x"), "<none>"},
        {"inside a block", replaced(6, "x"), "<none>"},
        {"CRLF document", TarloEdit::replaceProse("A\r\n\r\nB\r\n", 1, "x\ny\n").value_or("<none>"),
         "x\r\ny\r\n"},
    });
}

TEST(TarloEditProse, ResetAllCardPlaces) {
    // Covers three places for a position: a comment above prose, a tarlo block holding nothing
    // else, which goes completely along with one blank line, and a block with a title, which loses
    // just its card line.
    std::string text =
        "<!-- tarlo: pos x=1 y=1 -->\nProse\n\n```mermaid\npie\n```\n\n```tarlo\ncard x=1 y=2\n```\n\n"
        "```mermaid\nflowchart TD\n```\n```tarlo\ntitle T\ncard x=3 y=4\n```\n";
    EXPECT_EQ(TarloEdit::removeCardPositions(text),
              "Prose\n\n```mermaid\npie\n```\n\n```mermaid\nflowchart TD\n```\n```tarlo\ntitle T\n```\n");
    EXPECT_EQ(TarloEdit::removeCardPositions("plain"), "plain");
}

TEST(TarloEditQuadrant, MovePoint) {
    const std::string body =
        "```mermaid\nquadrantChart\n  x-axis Low --> High\n    \"Point A\": [0.1, 0.2] radius: 4\n"
        "  Point A: [0.5, 0.5]\n  a: [0.3, 0.3]\n```\n";
    // The first point with the label moves, quoted or not, so the later unquoted "Point A" keeps
    // its numbers. Quotes, indentation and the radius stay, and 0.123 is written as 0.12. Labels
    // are compared with case, so "A" does not find "a".
    checkEdits({
        {"quoted label, rest kept", TarloEdit::moveQuadrantPoint(body, 2, "Point A", 0.123, 1),
         "```mermaid\nquadrantChart\n  x-axis Low --> High\n    \"Point A\": [0.12, 1] radius: 4\n"
         "  Point A: [0.5, 0.5]\n  a: [0.3, 0.3]\n```\n"},
        {"case differs", TarloEdit::moveQuadrantPoint(body, 2, "A", 1, 1), body},
        {"bracket before colon", TarloEdit::moveQuadrantPoint("```\nq\n[x]: y\n```", 2, "[x]", 1, 1),
         "```\nq\n[x]: y\n```"},
        {"unclosed", TarloEdit::moveQuadrantPoint("```\na: [1, 2]\n", 2, "a", 3, 3), "```\na: [1, 2]\n"},
    });
}

TEST(TarloEditTable, Cells) {
    auto cell = [](std::string row, int64_t column, std::string value) {
        return TarloEdit::setTableCell("| h | h |\n|---|---|\n" + row + "\n", 1, 0, column, value);
    };
    auto table = [](std::string row) { return "| h | h |\n|---|---|\n" + row + "\n"; };
    // A pipe or backslash in the value gets a backslash, so it can neither split the cell nor
    // escape the pipe after it, and a line break becomes a space. Blank cells keep their padding
    // around the value: three spaces become one before and two after, four no-break spaces two and
    // two. A column beyond the row changes nothing.
    checkEdits({
        {"escaped pipe", cell("| a | b |", 1, "x|y"), table("| a | x\\|y |")},
        {"line break and backslash", cell("| a | b |", 0, "p\r\nq\\"), table("| p q\\\\ | b |")},
        {"tight cells", cell("|a|b|", 0, "z"), table("|z|b|")},
        {"empty cell", cell("||b|", 0, "z"), table("|z|b|")},
        {"no outer pipes", cell("a | b", 1, "z"), table("a | z")},
        {"blank cell of three", cell("|   | b |", 0, "z"), table("| z  | b |")},
        {"blank cell of one", cell("| | b |", 0, "z"), table("| z| b |")},
        {"no-break spaces", cell("|\u00a0\u00a0\u00a0\u00a0| b |", 0, "z"),
         table("|\u00a0\u00a0z\u00a0\u00a0| b |")},
        {"escape kept elsewhere", cell("| a\\|b | c |", 1, "z"), table("| a\\|b | z |")},
        {"column past row", cell("| a | b |", 2, "z"), table("| a | b |")},
    });
    // Only rows of the table: a later line holding "|" is not row 1.
    std::string text = "| h |\n|---|\n| a |\n\nx | y\n";
    EXPECT_EQ(TarloEdit::setTableCell(text, 1, 1, 0, "z"), text);
    // Row 0 is still editable, and the line after the gap stays as it was.
    EXPECT_EQ(TarloEdit::setTableCell(text, 1, 0, 0, "z"), "| h |\n|---|\n| z |\n\nx | y\n");
}

TEST(TarloEditTable, RowsAndCellStyles) {
    const std::string table = "| Name | Qty |\n|---|---|\n| a | 1 |\n| b | 2 |\n";
    // Three kinds of rule: one in the editor's own spelling, one in another spelling, which shows
    // when a line is rewritten, and a condition without a row number, which must never be
    // renumbered.
    const std::string block =
        "\n```tarlo\ncellstyle @1,2: red\nCellStyle @2,1:blue\ncellstyle Qty > 1: green\n```\n";
    // Insert and delete indexes count data rows from 0, while "@row,column" counts from 1.
    // Inserting at 1 therefore leaves @1 alone and turns @2 into @3; deleting row 0 drops the @1
    // rule and turns @2 into @1. A tarlo block left without content is removed. Without data rows,
    // the separator decides whether a new row has outer pipes. The largest 64-bit number cannot be
    // raised by one, so that rule stays as written.
    checkEdits({
        {"insert at 0 shifts", TarloEdit::insertTableRow(table + block, 1, 0, 2),
         "| Name | Qty |\n|---|---|\n|  |  |\n| a | 1 |\n| b | 2 |\n"
         "\n```tarlo\ncellstyle @2,2: red\ncellstyle @3,1: blue\ncellstyle Qty > 1: green\n```\n"},
        {"insert at 1 keeps row 1", TarloEdit::insertTableRow(table + block, 1, 1, 2),
         "| Name | Qty |\n|---|---|\n| a | 1 |\n|  |  |\n| b | 2 |\n"
         "\n```tarlo\ncellstyle @1,2: red\ncellstyle @3,1: blue\ncellstyle Qty > 1: green\n```\n"},
        {"insert at end", TarloEdit::insertTableRow(table, 1, 2, 2), table + "|  |  |\n"},
        {"insert past end", TarloEdit::insertTableRow(table, 1, 3, 2), table},
        {"header only uses separator", TarloEdit::insertTableRow("a | b\n--|--\n", 1, 0, 2),
         "a | b\n--|--\n  |  \n"},
        {"delete drops and renumbers", TarloEdit::deleteTableRow(table + block, 1, 0),
         "| Name | Qty |\n|---|---|\n| b | 2 |\n"
         "\n```tarlo\ncellstyle @1,1: blue\ncellstyle Qty > 1: green\n```\n"},
        {"delete only coloured row drops block",
         TarloEdit::deleteTableRow(table + "\n```tarlo\ncellstyle @2,1: red\n```\n", 1, 1),
         "| Name | Qty |\n|---|---|\n| a | 1 |\n"},
        {"blank block removed", TarloEdit::deleteTableRow(table + "\n```tarlo\n\n```\n", 1, 1),
         "| Name | Qty |\n|---|---|\n| a | 1 |\n"},
        {"overflowing number stays",
         TarloEdit::insertTableRow(table + "\n```tarlo\ncellstyle @9223372036854775807,1: red\n```\n", 1, 0,
                                   2),
         "| Name | Qty |\n|---|---|\n|  |  |\n| a | 1 |\n| b | 2 |\n"
         "\n```tarlo\ncellstyle @9223372036854775807,1: red\n```\n"},
        {"append empty", TarloEdit::appendEmptyTableRow(table, 1, 3), table + "|  |  |  |\n"},
        {"append with value", TarloEdit::appendTableRow(table, 1, 2, 1, "7"), table + "|  | 7 |\n"},
        {"append empty value", TarloEdit::appendTableRow(table, 1, 2, 1, ""), table},
        {"append negative column", TarloEdit::appendTableRow(table, 1, 2, -1, "7"), table},
        {"delete negative", TarloEdit::deleteTableRow(table, 1, -1), table},
        {"huge insert index", TarloEdit::insertTableRow(table, 1, INT64_MAX, 2), table},
    });
}

} // namespace
