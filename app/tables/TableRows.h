#pragma once
// Which source rows a table shows, filtered and sorted, and the distinct values of a column.

#include "engine/model/Table.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarlo {

struct TableRowQuery {
    std::map<size_t, std::set<std::string>> filters; // column -> allowed cell values
    std::optional<size_t> sortColumn;
    bool sortAscending = true;
};

// Source row indices shown: filters conjoined, then a stable sort by the column's type (text
// by a numeric, case-blind collation; numbers and dates by value, rows without one last), ties
// by source index.
std::vector<size_t> displayedRows(const TableData& data, const TableRowQuery& query);

// A column's values over all rows in order of first appearance ("" for short rows).
std::vector<std::string> distinctValues(const TableData& data, size_t column);

} // namespace tarlo
