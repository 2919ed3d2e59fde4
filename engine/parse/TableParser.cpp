/*
 * Turns Markdown pipe-table lines into a table diagram and splits single rows for other callers.
 * Blank lines are dropped first; of the rest, the first gives the header, the second the
 * alignments and the others the body. Each goes through the same splitter, and the header alone
 * fixes the column count. The diagram also keeps the source text, blank lines included.
 */
#include "engine/parse/TableParser.h"

#include "engine/text/Text.h"

namespace tarlo {

std::vector<std::string> TableParser::splitRow(std::string_view line) {
    std::string row = trim(line);
    std::string_view s = row;
    if (startsWith(s, "|")) s.remove_prefix(1);
    // A final escaped pipe is cell text, so it must survive until the loop unescapes it.
    if (endsWith(s, "|") && !endsWith(s, "\\|")) s.remove_suffix(1);

    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A backslash before any other character stays as written: `a\|b\n` gives the one cell
        // `a|b\n`.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '|' || s[i + 1] == '\\')) {
            cell += s[++i];
        } else if (c == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    // What follows the last pipe is a cell too, so the result always has at least one, even for a
    // blank line.
    cells.push_back(trim(cell));
    return cells;
}

bool TableParser::isTableRow(std::string_view line) {
    return line.find('|') != std::string_view::npos && !trim(line).empty();
}

bool TableParser::isSeparatorRow(std::string_view cell) {
    std::string t = trim(cell);
    return !t.empty() && t.find('-') != std::string::npos && t.find_first_not_of("-:") == std::string::npos;
}

namespace {

// Expects a trimmed cell, as only its first and last characters count: `:--:` is centred, `--:`
// right-aligned.
ColumnAlignment alignmentOf(std::string_view cell) {
    bool left = startsWith(cell, ":"), right = endsWith(cell, ":");
    if (left && right) return ColumnAlignment::center;
    if (left) return ColumnAlignment::left;
    if (right) return ColumnAlignment::right;
    return ColumnAlignment::none;
}

} // namespace

Diagram TableParser::parse(const std::vector<std::string>& lines) {
    std::vector<std::string_view> kept;
    for (const std::string& line : lines)
        if (!trim(line).empty()) kept.push_back(line);

    // A document holds every table it shows, so each is sized exactly, with no spare capacity.
    TableData table;
    if (kept.size() >= 2) {
        std::vector<std::string> header = splitRow(kept[0]);
        std::vector<std::string> separator = splitRow(kept[1]);
        table.rows.reserve(kept.size() - 2);
        for (size_t i = 2; i < kept.size(); ++i) {
            std::vector<std::string> row = splitRow(kept[i]);
            // With three headers, a two-cell row gains an empty cell and a four-cell row loses its
            // last.
            row.resize(header.size());
            row.shrink_to_fit();
            table.rows.push_back(std::move(row));
        }
        table.columns.reserve(header.size());
        for (size_t c = 0; c < header.size(); ++c) {
            ColumnAlignment alignment =
                c < separator.size() ? alignmentOf(separator[c]) : ColumnAlignment::none;
            // Body rows must be filled by now, because the column type is inferred from them.
            table.columns.push_back(
                TableColumn{std::move(header[c]), alignment, inferColumnType(c, table.rows)});
        }
    }

    // One line feed goes between each two lines, hence one fewer than there are lines; zero lines
    // must not wrap below zero.
    size_t length = lines.empty() ? 0 : lines.size() - 1;
    for (const std::string& line : lines) length += line.size();
    std::string rawSource;
    rawSource.reserve(length);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) rawSource += '\n';
        rawSource += lines[i];
    }
    Diagram diagram = Diagram::blank(DiagramKind::table, std::move(rawSource));
    diagram.table = std::move(table);
    return diagram;
}

} // namespace tarlo
