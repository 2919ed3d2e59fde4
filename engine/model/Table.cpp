/*
 * Reads meaning out of table cells, which are stored as plain text, and codes the table structs as
 * JSON. The number and date readers return nothing for text that does not fit; column typing is
 * built on both, and the ordering rules on the number reader. The checkbox functions all go
 * through one parse, so they agree on what counts as a checkbox. Nothing read from a cell is
 * cached, so each call works from the text it is given.
 */
#include "engine/model/Table.h"

#include "engine/text/Text.h"

#include <chrono>

namespace tarlo {
namespace {

// Needs n to be at most the length of s, since substr throws beyond it; callers test the prefix
// first.
std::string_view dropPrefix(std::string_view s, size_t n) {
    return s.substr(n);
}

bool isSpaceOrTab(std::string_view grapheme) {
    return grapheme == " " || grapheme == "\t";
}

} // namespace

// Strips the decoration in a fixed order, then parses what is left: "$1,250.50" becomes
// "1,250.50", then "1250.50". A percent sign is dropped without scaling, so "45%" reads as 45.
std::optional<double> tableCellNumber(std::string_view cell) {
    std::string text = trim(cell);
    if (text.empty()) return std::nullopt;
    if (endsWith(text, "%")) text = trim(std::string_view(text).substr(0, text.size() - 1));
    std::string_view rest = text;
    // Repeats until a full pass drops nothing, so several money signs in any order go. Only
    // leading ones are taken: in "-$5" the dollar sign stays.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (std::string_view sign : {"$", "\u00A3", "\u20AC", "\u00A5"}) {
            if (startsWith(rest, sign)) {
                rest = dropPrefix(rest, sign.size());
                dropped = true;
            }
        }
    }
    // Commas go wherever they stand, with no check of the grouping, so "1,5" reads as 15.
    std::string digits;
    digits.reserve(rest.size());
    for (char c : rest)
        if (c != ',') digits.push_back(c);
    std::string number = trim(digits);
    std::string_view unsigned_ = number;
    if (startsWith(unsigned_, "+")) unsigned_ = dropPrefix(unsigned_, 1);
    // Text made only of decoration, such as "$" or "%", ends up empty here and is no number.
    if (unsigned_.empty()) return std::nullopt;
    // Only finite numbers: "inf" and "nan" would break sorting and comparisons downstream.
    return parseDecimal(unsigned_);
}

std::optional<Date> tableCellDate(std::string_view cell) {
    std::string text = trim(cell);
    if (text.empty()) return std::nullopt;
    char separator = text.find('-') != std::string::npos   ? '-'
                     : text.find('/') != std::string::npos ? '/'
                                                           : '\0';
    if (!separator) return std::nullopt;
    // Empty pieces are kept so that a stray separator counts: "2024-05-01-" gives four pieces and
    // is refused.
    auto pieces = split(text, separator, /*dropEmpty=*/false);
    if (pieces.size() != 3 || graphemeCount(pieces[0]) != 4 || graphemeCount(pieces[1]) != 2 ||
        graphemeCount(pieces[2]) != 2)
        return std::nullopt;
    auto y = parseInt64(pieces[0]);
    auto m = parseInt64(pieces[1]);
    auto d = parseInt64(pieces[2]);
    // Calendar years start at 1; a day the calendar would roll over is no date.
    if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    // The range test above lets through days a month lacks; ok() refuses them, as with 2023-02-29.
    std::chrono::year_month_day ymd{std::chrono::year(int(*y)), std::chrono::month(unsigned(*m)),
                                    std::chrono::day(unsigned(*d))};
    if (!ymd.ok()) return std::nullopt;
    return Date::fromDay(std::chrono::sys_days(ymd));
}

// Blank cells and rows too short to reach the column have no say, and a column with nothing else
// is text. One misfit rules a type out for the whole column: "12" beside "2024-01-05" fails as
// number, then as date, and gives text.
ColumnType inferColumnType(size_t column, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> cells;
    for (const auto& row : rows) {
        if (row.size() <= column) continue;
        std::string cell = trim(row[column]);
        if (!cell.empty()) cells.push_back(std::move(cell));
    }
    if (cells.empty()) return ColumnType::text;
    bool numbers = true;
    for (const auto& c : cells)
        if (!(numbers = tableCellNumber(c).has_value())) break;
    if (numbers) return ColumnType::number;
    for (const auto& c : cells)
        if (!tableCellDate(c)) return ColumnType::text;
    return ColumnType::date;
}

// Looks only at the comparison and value; the header and colour play no part here.
bool TableCellRule::matches(std::string_view cellText) const {
    switch (comparison) {
    case Comparison::equals: return canonicallyEqual(lowercased(trim(cellText)), lowercased(value));
    case Comparison::contains:
        // Both sides are brought to the same Unicode composed form, because find compares bytes
        // and an accented letter can be spelled in two ways.
        return nfc(lowercased(cellText)).find(nfc(lowercased(value))) != std::string::npos;
    case Comparison::greaterThan:
    case Comparison::lessThan: {
        // Both sides use the cell reader, so "$1,200" is greater than "1000". If either is no
        // number, neither ordering matches; equal numbers match neither as well.
        auto cell = tableCellNumber(cellText);
        auto operand = tableCellNumber(value);
        if (!cell || !operand) return false;
        return comparison == Comparison::greaterThan ? *cell > *operand : *cell < *operand;
    }
    }
    return false;
}

// Works on graphemes, so a bracket or mark with a combining accent attached is not taken for a
// plain one. Text after the bracket must be set off by a space or tab: "[x]Buy" is no checkbox.
std::optional<TableTaskCheckbox> TableTaskCheckbox::parse(std::string_view cellText) {
    std::string text = trim(cellText);
    auto chars = graphemes(text);
    if (chars.size() < 3 || chars[0] != "[" || chars[2] != "]") return std::nullopt;
    if (chars[1] != " " && chars[1] != "x" && chars[1] != "X") return std::nullopt;
    TableTaskCheckbox box{.isChecked = chars[1] != " ", .label = {}};
    if (chars.size() == 3) return box;
    if (!isSpaceOrTab(chars[3])) return std::nullopt;
    size_t i = 3;
    while (i < chars.size() && isSpaceOrTab(chars[i])) ++i;
    // The graphemes are views into text, so the pointer difference turns a grapheme index into a
    // byte offset. In "[x]  Buy milk" it is 5.
    if (i < chars.size()) box.label = std::string(text, size_t(chars[i].data() - text.data()));
    return box;
}

std::optional<std::string> TableTaskCheckbox::setChecked(bool checked, std::string_view cellText) {
    if (!parse(cellText)) return std::nullopt;
    // The "[" is the first character after the leading white space; the mark follows it.
    size_t bracket = cellText.size() - trimStart(cellText).size();
    std::string out(cellText);
    // One byte replaces one byte, as parse accepted only a space, "x" or "X" here, so the spacing
    // and label stay as they were. For "  [ ] a" the bracket is at 7 - 5 = 2 and byte 3 is set.
    out[bracket + 1] = checked ? 'x' : ' ';
    return out;
}

std::optional<bool> TableTaskCheckbox::isCheckedIn(std::string_view cellText) {
    auto box = parse(cellText);
    if (!box) return std::nullopt;
    return box->isChecked;
}

// An upper-case mark does not survive two flips: "[X]" becomes "[ ]", then "[x]".
std::optional<std::string> TableTaskCheckbox::toggled(std::string_view cellText) {
    auto checked = isCheckedIn(cellText);
    if (!checked) return std::nullopt;
    return setChecked(!*checked, cellText);
}

namespace {

constexpr auto kTableColumn = jsonRecord<TableColumn>("TableColumn", //
                                                      jsonField("name", &TableColumn::name),
                                                      jsonField("alignment", &TableColumn::alignment),
                                                      jsonField("type", &TableColumn::type));

constexpr auto kTableData =
    jsonRecord<TableData>("TableData", //
                          jsonField("columns", &TableData::columns), jsonField("rows", &TableData::rows));

constexpr auto kTableCellRule = jsonRecord<TableCellRule>(
    "TableCellRule", //
    jsonField("header", &TableCellRule::header), jsonField("comparison", &TableCellRule::comparison),
    jsonField("value", &TableCellRule::value), jsonField("color", &TableCellRule::color));

constexpr auto kTableCellOverride = jsonRecord<TableCellOverride>(
    "TableCellOverride", //
    jsonField("row", &TableCellOverride::row), jsonField("column", &TableCellOverride::column),
    jsonField("color", &TableCellOverride::color));

} // namespace

TARLO_JSON_CODING(TableColumn, kTableColumn)
TARLO_JSON_CODING(TableData, kTableData)
TARLO_JSON_CODING(TableCellRule, kTableCellRule)
TARLO_JSON_CODING(TableCellOverride, kTableCellOverride)

} // namespace tarlo

// Mixes in the same three fields operator== compares, so equal overrides hash alike; the colour
// counts as written, and "None" and "none" are different keys. Multiplying between fields makes
// their order matter, so swapping row and column generally changes the hash.
size_t std::hash<tarlo::TableCellOverride>::operator()(const tarlo::TableCellOverride& o) const noexcept {
    size_t h = std::hash<int64_t>()(o.row);
    h = h * 1000003u ^ std::hash<int64_t>()(o.column);
    return h * 1000003u ^ std::hash<std::string>()(o.color);
}
