/*
 * Works out which rows of a table to show and in what order, as indices into data.rows, leaving
 * the table itself unchanged. Filters cut the index list first, then the sort column's type
 * decides how the remaining rows are compared. Cells are read through one accessor that tolerates
 * short rows, so filtering, sorting and the distinct value list agree on what a missing cell
 * holds.
 */
#include "app/tables/TableRows.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <unordered_set>

namespace tarlo {

namespace {

// The static string lets a missing cell be returned by reference too. Only the column may be out
// of range; the row must exist.
const std::string& cell(const TableData& data, size_t row, size_t column) {
    static const std::string empty;
    const auto& cells = data.rows[row];
    return column < cells.size() ? cells[column] : empty;
}

// Digits compare by value and case is ignored, as people sort file names.
int collate(const std::string& a, const std::string& b) {
    static std::mutex mutex;
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Secondary strength ignores case but still tells accents apart; with numeric collation
        // "a2" comes before "a10".
        c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    if (!collator) return a.compare(b);
    std::lock_guard lock(mutex);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator->compareUTF8(a, b, status);
    if (U_FAILURE(status)) return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

} // namespace

std::vector<size_t> displayedRows(const TableData& data, const TableRowQuery& q) {
    std::vector<size_t> rows(data.rows.size());
    std::iota(rows.begin(), rows.end(), 0);
    // An empty allowed set hides every row, and a short row passes only if the empty string is
    // allowed.
    for (const auto& [column, allowed] : q.filters)
        // Named captures: clang 14 cannot capture structured bindings.
        std::erase_if(rows, [&, &allowed = allowed, column = column](size_t r) {
            return !allowed.contains(cell(data, r, column));
        });
    if (!q.sortColumn || *q.sortColumn >= data.columns.size()) return rows;
    size_t column = *q.sortColumn;
    bool up = q.sortAscending;
    ColumnType type = data.columns[column].type;
    if (type == ColumnType::text) {
        std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
            int c = collate(cell(data, a, column), cell(data, b, column));
            if (c != 0) return up ? c < 0 : c > 0;
            // Equal texts keep source order in both directions; std::sort alone does not promise
            // that.
            return a < b;
        });
        return rows;
    }
    // Keys are parsed once; only finite ones exist, so the order stays a strict weak order.
    std::vector<std::optional<double>> keys(data.rows.size());
    bool any = false;
    // Keys sit at the source row's index, so reordering rows does not disturb them.
    for (size_t r : rows) {
        const std::string& text = cell(data, r, column);
        if (type == ColumnType::number)
            keys[r] = tableCellNumber(text);
        else if (auto d = tableCellDate(text))
            keys[r] = d->secondsSinceReferenceDate;
        any = any || keys[r].has_value();
    }
    // With no readable key every pair would tie, and rows is already in source order.
    if (!any) return rows;
    std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
        const auto &ka = keys[a], &kb = keys[b];
        if (ka && kb && *ka != *kb) return up ? *ka < *kb : *ka > *kb;
        if (ka.has_value() != kb.has_value()) return up ? ka.has_value() : kb.has_value();
        return a < b;
    });
    return rows;
}

// The set spots repeats while the vector keeps the order: b, a, b gives b, a.
std::vector<std::string> distinctValues(const TableData& data, size_t column) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (size_t r = 0; r < data.rows.size(); ++r) {
        const std::string& v = cell(data, r, column);
        if (seen.insert(v).second) out.push_back(v);
    }
    return out;
}

} // namespace tarlo
