#include "app/comments/ReorderDestination.h"

namespace tarlo {

std::optional<int> reorderDestination(const std::vector<double>& centers, int from, double location) {
    if (from < 0 || from >= static_cast<int>(centers.size()) || centers.size() < 2) return std::nullopt;
    int before = 0;
    for (int i = 0; i < static_cast<int>(centers.size()); ++i)
        if (i != from && centers[i] < location) ++before;
    // At or past the dragged slot the offset skips the item itself, so its own slot means no move.
    return before >= from ? before + 1 : before;
}

} // namespace tarlo
