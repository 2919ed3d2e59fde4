/*
 * Sizes a table from measured text and decides which of its cells are tinted. layoutTable takes
 * each column's widest header or cell, clamps it, lets the diagram's explicit widths replace the
 * result, and turns the widths into running column edges. It then hands the rules and overrides to
 * evaluateCellRules, which needs only the table's text and no measurements. Rules are settled
 * first and overrides applied on top, so an override has the last word on its cell.
 */
#include "engine/layout/kinds/TableLayout.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <cmath>

namespace tarlo::DiagramLayout {

namespace {

// Added to the header's measured width only; a cell's measured width is used without it.
constexpr double kHeaderPad = 16;
constexpr double kMinWidth = 48;
constexpr double kMaxMeasuredWidth = 320;
// An explicit width may go well past the measured limit, but shares the same minimum.
constexpr double kMaxExplicitWidth = 1200;
// A task checkbox is drawn as a 14-point glyph and a 6-point gap before its label, which is
// wider than the "[x] " it stands for.
constexpr double kCheckboxWidth = 14;
constexpr double kCheckboxGap = 6;

// Headers are compared in this form, so a rule for " Status " binds to a column named "status".
std::string folded(std::string_view s) {
    return lowercased(trim(s));
}

// The width of a cell as the views draw it.
double cellWidth(const std::string& text, const TextMeasuring& measurer) {
    std::optional<TableTaskCheckbox> box = TableTaskCheckbox::parse(text);
    if (!box) return measurer.size(text, MeasuredFont::tableCell).width;
    double label = measurer.size(box->label, MeasuredFont::tableCell).width;
    // A label 50 wide gives 14 + 6 + 50 = 70; an empty label drops the gap and gives 14.
    return kCheckboxWidth + (box->label.empty() ? 0 : kCheckboxGap) + label;
}

} // namespace

std::vector<TableCellHighlight> evaluateCellRules(const std::vector<TableCellRule>& rules,
                                                  const std::vector<TableCellOverride>& overrides,
                                                  const std::vector<TableColumn>& columns,
                                                  const std::vector<std::vector<std::string>>& rows) {
    // Each rule binds to the first column of its header; rules naming no column drop out.
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const TableColumn& c : columns) names.push_back(folded(c.name));
    // Holds pointers into rules, in their given order, which is what lets the earlier of two
    // matching rules win.
    std::vector<std::pair<const TableCellRule*, size_t>> bound;
    for (const TableCellRule& rule : rules) {
        auto it = std::find(names.begin(), names.end(), folded(rule.header));
        if (it != names.end()) bound.emplace_back(&rule, static_cast<size_t>(it - names.begin()));
    }

    std::vector<TableCellHighlight> out;
    // One flag per column, cleared for each row, so a cell gets at most one tint from the rules.
    std::vector<char> tinted(columns.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        std::fill(tinted.begin(), tinted.end(), 0);
        for (const auto& [rule, column] : bound) {
            // A row may be shorter than the header, so the column is checked before the cell is
            // read.
            if (tinted[column] || column >= rows[r].size()) continue;
            if (!rule->matches(rows[r][column])) continue;
            out.push_back({static_cast<int64_t>(r), static_cast<int64_t>(column), rule->color});
            tinted[column] = 1;
        }
    }

    auto rowCount = static_cast<int64_t>(rows.size());
    auto columnCount = static_cast<int64_t>(columns.size());
    for (const TableCellOverride& o : overrides) {
        if (o.row < 0 || o.row >= rowCount || o.column < 0 || o.column >= columnCount) continue;
        // Removing the cell's present tint first keeps one entry per cell. Of two overrides for a
        // cell the later wins, and the color "none" leaves it untinted.
        std::erase_if(out,
                      [&](const TableCellHighlight& h) { return h.row == o.row && h.column == o.column; });
        if (lowercased(o.color) != "none") out.push_back({o.row, o.column, o.color});
    }
    return out;
}

LaidOutDiagram layoutTable(const Diagram& diagram, const LayoutContext& context) {
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    out.kind = DiagramKind::table;
    out.title = diagram.title;
    if (!diagram.table || diagram.table->columns.empty()) {
        out.bounds = {{0, 0}, {160, 48}};
        return out;
    }
    const TableData& data = *diagram.table;
    const size_t columns = data.columns.size();

    std::vector<double> widths;
    widths.reserve(columns);
    for (const TableColumn& c : data.columns)
        widths.push_back(std::ceil(measurer.size(c.name, MeasuredFont::tableHeader).width) + kHeaderPad);
    for (const auto& row : data.rows) {
        // Cells beyond the last header column have no width to widen and are passed over.
        for (size_t i = 0; i < row.size() && i < columns; ++i)
            widths[i] = std::max(widths[i], std::ceil(cellWidth(row[i], measurer)));
    }
    // A header 30 wide becomes 46 with its pad and is raised to 48; a cell 500 wide is held to
    // 320.
    for (double& w : widths) w = std::clamp(w, kMinWidth, kMaxMeasuredWidth);

    if (diagram.tableColumnWidths) {
        const std::vector<double>& explicitWidths = *diagram.tableColumnWidths;
        for (size_t i = 0; i < columns && i < explicitWidths.size(); ++i) {
            double w = explicitWidths[i];
            // Zero, negative, infinite or NaN entries keep the measured width, as do columns past
            // the end of the list. An entry of 20 becomes 48.
            if (std::isfinite(w) && w > 0) widths[i] = std::clamp(w, kMinWidth, kMaxExplicitWidth);
        }
    }

    LaidOutTable table;
    table.data = Boxed<const TableData>(diagram.table.shared());
    // One sample with a tall letter and a descender sets the height, so every row is equally high
    // whatever its text.
    table.headerHeight = std::ceil(measurer.size("Ag", MeasuredFont::tableHeader).height);
    table.rowHeight = std::ceil(measurer.size("Ag", MeasuredFont::tableCell).height);
    table.columnEdges.reserve(columns + 1);
    table.columnEdges.push_back(0);
    // Widths 48 and 100 give edges 0, 48 and 148: one more edge than columns. This must run before
    // widths is moved from below.
    for (double w : widths) table.columnEdges.push_back(table.columnEdges.back() + w);
    table.columnWidths = std::move(widths);
    static const std::vector<TableCellRule> noRules;
    static const std::vector<TableCellOverride> noOverrides;
    table.cellOverrides = diagram.tableCellOverrides.value_or(noOverrides);
    table.cellHighlights = evaluateCellRules(diagram.tableCellRules ? *diagram.tableCellRules : noRules,
                                             table.cellOverrides, data.columns, data.rows);

    out.bounds = {{0, 0},
                  {table.columnEdges.back(),
                   static_cast<double>(data.rows.size()) * table.rowHeight + table.headerHeight}};
    out.table = std::move(table);
    return out;
}

} // namespace tarlo::DiagramLayout
