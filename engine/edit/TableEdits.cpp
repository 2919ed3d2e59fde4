// Pipe-table rows and cells rewritten in place, with the single-cell colours of the companion
// block kept on the rows they colour when rows come and go.

#include <algorithm>
#include <functional>

#include "engine/edit/EditSupport.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/TableParser.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

namespace {

// A line break (CRLF counting once) becomes a space; backslashes and pipes are escaped.
std::string escapeTableCell(std::string_view value) {
    // Left raw, a line break would end the row and a pipe would open another cell. For example a|b
    // becomes a\|b, which replaceCell reads as one cell.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out += ' ';
        } else if (c == '\\') {
            // Doubling keeps a value that ends in a backslash from escaping the pipe that closes
            // its cell.
            out += "\\\\";
        } else if (c == '|') {
            out += "\\|";
        } else {
            out += c;
        }
    }
    return out;
}

// Walks back over whole graphemes, so a space carrying a combining mark counts as text and ends
// the run.
std::string trailingWhitespace(std::string_view text) {
    std::vector<std::string_view> chars = graphemes(text);
    size_t bytes = 0;
    for (size_t k = chars.size(); k-- > 0 && (chars[k] == " " || chars[k] == "\t");) bytes += chars[k].size();
    return std::string(text.substr(text.size() - bytes));
}

// The row with one cell rewritten; every other cell keeps its exact text, escapes included.
std::optional<std::string> replaceCell(std::string_view row, int64_t column, std::string_view value) {
    // One segment exists before any character is read, so a row with n unescaped pipes gives n + 1
    // segments, blank outer ones included.
    std::vector<std::string> segments(1);
    bool escaped = false;
    for (char c : row) {
        if (c == '|' && !escaped)
            segments.emplace_back();
        else
            segments.back() += c;
        // A backslash escapes only when it is not escaped itself: \| stays inside the cell, while
        // in \\| the pipe splits.
        escaped = c == '\\' && !escaped;
    }
    // Blank segments beyond the outer pipes are not cells: | a | b | splits into four segments,
    // and first = 1, last = 3 leave two. The size checks keep at least one cell, even for a lone
    // pipe.
    size_t first = 0, last = segments.size();
    if (segments.size() >= 2 && trim(segments.front()).empty()) ++first;
    if (last - first >= 2 && trim(segments.back()).empty()) --last;
    if (column < 0 || static_cast<uint64_t>(column) >= last - first) return std::nullopt;
    std::string& cell = segments[first + static_cast<size_t>(column)];
    std::string v = escapeTableCell(value);
    if (cell.empty() || !trim(cell).empty()) {
        std::string lead = leadingWhitespace(cell);
        std::string trail = lead.size() == cell.size() ? std::string() : trailingWhitespace(cell);
        cell = lead + v + trail;
    } else {
        // A blank cell: the value goes into its middle, counted in user-perceived characters.
        size_t n = graphemeCount(cell);
        // Two blanks give n / 2 = 1, so the value lands between them; a single blank goes before
        // the value with nothing after it.
        std::string_view head = graphemePrefix(cell, n < 2 ? 1 : n / 2);
        cell = std::string(head) + v + cell.substr(head.size());
    }
    std::string out;
    for (size_t k = 0; k < segments.size(); ++k) out += (k ? "|" : "") + segments[k];
    return out;
}

// Copies only the indent and outer pipes of like: for | a | b | and two columns it gives |  |  |.
// Each cell is two blanks wide, so replaceCell has a middle to write into.
std::string emptyTableRow(std::string_view like, int64_t columnCount) {
    std::string t = trim(like);
    bool leading = startsWith(t, "|"), trailing = endsWith(t, "|") && !endsWith(t, "\\|");
    std::string out = leadingWhitespace(like) + (leading ? "|" : "");
    for (int64_t k = 0; k < columnCount; ++k) out += k ? "|  " : "  ";
    return out + (trailing ? "|" : "");
}

// The table lines from the header: index of the header and one past the last row.
struct TableRun {
    size_t header = 0;
    size_t end = 0;
    // Leaves out the header and the line below it. The subtraction is unsigned and relies on
    // tableRun having found at least two lines.
    size_t bodyRows() const { return end - header - 2; }
};

// With the header at index 4 and table rows up to index 8, end is 9 and bodyRows gives 3.
std::optional<TableRun> tableRun(const LineViews& lines, int64_t bodyStartLine) {
    std::optional<size_t> header = lineIndex(lines, bodyStartLine);
    if (!header) return std::nullopt;
    size_t end = *header;
    while (end < lines.size() && TableParser::isTableRow(lines[end])) ++end;
    if (end - *header < 2) return std::nullopt;
    return TableRun{*header, end};
}

// Rows and columns count from 0 in the code and from 1 in the text: row 0, column 2 is written
// @1,3. Neither may be the largest int64_t, which shiftCellStyles checks before calling.
std::string cellStyleLine(int64_t row, int64_t column, const std::string& color) {
    return "cellstyle @" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ": " + color;
}

// Renumbers (or drops) the single-cell colours of the block; shift gives a row's new row, or
// nothing to drop its line. Lines whose number would overflow stay as written.
void shiftCellStyles(SourceLines& source, size_t open, size_t close,
                     const std::function<std::optional<int64_t>(int64_t)>& shift) {
    LineViews& lines = source.lines;
    // Visits close - 1 down to open + 1, leaving out both fences. Going backwards, an erased line
    // moves only lines already visited.
    for (size_t i = close; i-- > open + 1;) {
        std::string t = trim(lines[i]);
        auto rest = keywordRest(t, "cellstyle ");
        if (!rest) continue;
        auto cell = parseCellOverride(*rest);
        if (!cell) continue;
        std::optional<int64_t> row = shift(cell->row);
        if (!row) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            --close;
        } else if (*row != cell->row && checkedAdd(*row, 1) && checkedAdd(cell->column, 1)) {
            // The lines are views, so the new text needs an owner that outlives this statement.
            lines[i] =
                source.own(leadingWhitespace(lines[i]) + cellStyleLine(*row, cell->column, cell->color));
        }
    }
    removeIfEmptied(source, open, close);
}

} // namespace

std::string TarloEdit::setTableCell(std::string_view text, int64_t bodyStartLine, int64_t row, int64_t column,
                                    std::string_view value) {
    if (row < 0 || column < 0) return std::string(text);
    SourceLines source(text);
    std::optional<TableRun> run = tableRun(source.lines, bodyStartLine);
    if (!run || static_cast<uint64_t>(row) >= run->bodyRows()) return std::string(text);
    size_t target = run->header + 2 + static_cast<size_t>(row);
    // Nothing comes back when the column lies past the row's own cells; a short row is not
    // widened.
    std::optional<std::string> line = replaceCell(source.lines[target], column, value);
    if (!line) return std::string(text);
    source.lines[target] = source.own(std::move(*line));
    return source.result();
}

std::string TarloEdit::appendEmptyTableRow(std::string_view text, int64_t bodyStartLine,
                                           int64_t columnCount) {
    if (columnCount <= 0) return std::string(text);
    SourceLines source(text);
    std::optional<TableRun> run = tableRun(source.lines, bodyStartLine);
    if (!run) return std::string(text);
    // Existing rows keep their numbers here, so the companion block needs no change.
    source.insert(run->end, emptyTableRow(source.lines[run->end - 1], columnCount));
    return source.result();
}

std::string TarloEdit::insertTableRow(std::string_view text, int64_t bodyStartLine, int64_t at,
                                      int64_t columnCount) {
    if (columnCount <= 0 || at < 0) return std::string(text);
    SourceLines source(text);
    std::optional<TableRun> run = tableRun(source.lines, bodyStartLine);
    // at may equal bodyRows, which puts the new row after the last one.
    if (!run || static_cast<uint64_t>(at) > run->bodyRows()) return std::string(text);
    // Located before the insertion, while text and lines still agree; shiftCellStyles then gets
    // the fences at their new indexes.
    auto block = locateCompanion(text, source.lines, run->end - 1, run->header);
    size_t g = run->header + 2 + static_cast<size_t>(at);
    std::string_view like = source.lines[g < run->end ? g : run->end - 1];
    source.insert(g, emptyTableRow(like, columnCount));
    // The block stood below the table, so it moved down one line.
    if (block)
        shiftCellStyles(source, block->open + 1, block->close + 1,
                        [at](int64_t row) -> std::optional<int64_t> {
                            // For at = 1, rows 0, 1 and 2 become 0, 2 and 3. The largest row
                            // number cannot grow and is returned unchanged, so its line stays as
                            // written.
                            if (row < at) return row;
                            return checkedAdd(row, 1).value_or(row);
                        });
    return source.result();
}

std::string TarloEdit::deleteTableRow(std::string_view text, int64_t bodyStartLine, int64_t row) {
    if (row < 0) return std::string(text);
    SourceLines source(text);
    std::optional<TableRun> run = tableRun(source.lines, bodyStartLine);
    if (!run || static_cast<uint64_t>(row) >= run->bodyRows()) return std::string(text);
    auto block = locateCompanion(text, source.lines, run->end - 1, run->header);
    source.lines.erase(source.lines.begin() +
                       static_cast<std::ptrdiff_t>(run->header + 2 + static_cast<size_t>(row)));
    if (block)
        shiftCellStyles(source, block->open - 1, block->close - 1,
                        [row](int64_t r) -> std::optional<int64_t> {
                            // With row 1 deleted, its colours go, row 0 stays and row 2 becomes 1,
                            // so @3,1 is rewritten as @2,1.
                            if (r == row) return std::nullopt;
                            return r > row ? r - 1 : r;
                        });
    return source.result();
}

std::string TarloEdit::appendTableRow(std::string_view text, int64_t bodyStartLine, int64_t columnCount,
                                      int64_t column, std::string_view value) {
    if (column < 0 || columnCount <= 0) return std::string(text);
    SourceLines source(text);
    std::optional<TableRun> run = tableRun(source.lines, bodyStartLine);
    if (!run) return std::string(text);
    std::string row = emptyTableRow(source.lines[run->end - 1], columnCount);
    // An empty value leaves the blank row as it was, and a column past its cells gives nothing.
    std::optional<std::string> filled = replaceCell(row, column, value);
    // The row comes only with a value that changes it.
    if (!filled || *filled == row) return std::string(text);
    source.insert(run->end, std::move(*filled));
    return source.result();
}

} // namespace tarlo
