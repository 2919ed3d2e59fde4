#pragma once
// The reordering both the journey and the timeline editor use (internal to engine/edit).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// Moves item from (its lines from its line up to blockEnd(line)) before item to, or to the end.
std::optional<std::vector<std::string>> moveItem(int64_t from, int64_t to, const std::vector<size_t>& items,
                                                 const std::function<size_t(size_t)>& blockEnd,
                                                 const std::vector<std::string>& lines);

} // namespace tarlo
