#pragma once
// Where a dragged item lands among items laid out along one axis.

#include <optional>
#include <vector>

namespace tarlo {

// The insertion offset, counted before the dragged item is taken out, for an item dragged from
// index `from` to `location`; none for an index outside the list or fewer than two items.
std::optional<int> reorderDestination(const std::vector<double>& centers, int from, double location);

} // namespace tarlo
