#include "engine/edit/ItemMoves.h"

#include <algorithm>

namespace tarlo {

std::optional<std::vector<std::string>> moveItem(int64_t from, int64_t to, const std::vector<size_t>& items,
                                                 const std::function<size_t(size_t)>& blockEnd,
                                                 const std::vector<std::string>& lines) {
    auto n = static_cast<int64_t>(items.size());
    if (from < 0 || from >= n || to < 0 || to > n || to == from || to == from + 1) return std::nullopt;
    size_t start = items[static_cast<size_t>(from)];
    size_t end = std::clamp(blockEnd(start), start + 1, lines.size());
    size_t target = to < n ? items[static_cast<size_t>(to)] : lines.size();
    std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(start),
                                   lines.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<std::string> out = lines;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(start),
              out.begin() + static_cast<std::ptrdiff_t>(end));
    if (start < target) target -= end - start;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(target), block.begin(), block.end());
    return out;
}

} // namespace tarlo
