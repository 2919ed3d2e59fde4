#pragma once
// Table diagrams: columns, body rows, conditional and per-cell colours, and the cell readers
// that the parser, layout, linter and grid share so they all read a cell the same way.

#include "engine/model/Date.h"
#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

enum class ColumnAlignment { none, left, center, right };
TARLO_RAW_VALUES(ColumnAlignment, "none", "left", "center", "right")

enum class ColumnType { text, number, date };
TARLO_RAW_VALUES(ColumnType, "text", "number", "date")

struct TableColumn {
    std::string name{};
    ColumnAlignment alignment = ColumnAlignment::none;
    ColumnType type = ColumnType::text;

    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

struct TableData {
    std::vector<TableColumn> columns{};
    // Body rows only (no header or separator row).
    std::vector<std::vector<std::string>> rows{};

    friend bool operator==(const TableData&, const TableData&) = default;
};

// A task checkbox ("[ ]", "[x]") at the start of a cell.
struct TableTaskCheckbox {
    bool isChecked = false;
    std::string label{};

    // The checkbox of a cell, or nothing.
    static std::optional<TableTaskCheckbox> parse(std::string_view cellText);
    // The cell with its mark rewritten ("x" or " "), or nothing without a checkbox.
    static std::optional<std::string> setChecked(bool checked, std::string_view cellText);
    static std::optional<bool> isCheckedIn(std::string_view cellText);
    // The cell with its mark flipped, or nothing without a checkbox.
    static std::optional<std::string> toggled(std::string_view cellText);

    friend bool operator==(const TableTaskCheckbox&, const TableTaskCheckbox&) = default;
};

struct TableCellRule {
    enum class Comparison { equals, contains, greaterThan, lessThan };

    // Column header text (matched case-insensitively).
    std::string header{};
    Comparison comparison = Comparison::equals;
    std::string value{};
    std::string color{};

    // Whether a cell text satisfies the rule.
    bool matches(std::string_view cellText) const;

    friend bool operator==(const TableCellRule&, const TableCellRule&) = default;
};
TARLO_RAW_VALUES(TableCellRule::Comparison, "equals", "contains", "greaterThan", "lessThan")

struct TableCellOverride {
    // 0-based body row and column.
    int64_t row = 0;
    int64_t column = 0;
    // Colour as written; "none" (any case) clears the cell.
    std::string color{};

    friend bool operator==(const TableCellOverride&, const TableCellOverride&) = default;
};

// A cell read as a number: money signs, "%", "," and "+" are dropped; only finite values count.
std::optional<double> tableCellNumber(std::string_view cell);
// A cell read as a year-first calendar day (yyyy-MM-dd or yyyy/MM/dd) at midnight UTC.
std::optional<Date> tableCellDate(std::string_view cell);
// The type of column `column` over the body rows: number, else date, else text.
ColumnType inferColumnType(size_t column, const std::vector<std::vector<std::string>>& rows);

void to_json(Json& j, const TableColumn& c);
void from_json(const Json& j, TableColumn& c);
void to_json(Json& j, const TableData& d);
void from_json(const Json& j, TableData& d);
void to_json(Json& j, const TableCellRule& r);
void from_json(const Json& j, TableCellRule& r);
void to_json(Json& j, const TableCellOverride& o);
void from_json(const Json& j, TableCellOverride& o);

} // namespace tarlo

template <> struct std::hash<tarlo::TableCellOverride> {
    size_t operator()(const tarlo::TableCellOverride& o) const noexcept;
};
