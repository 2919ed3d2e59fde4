#pragma once
// The settings of one diagram kind in a body's leading "---" block: the «key: value» lines
// under «section:» (indented deeper than it), values unquoted.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlo {

std::vector<std::pair<std::string, std::string>> frontMatterSettings(const std::vector<std::string>& lines,
                                                                     std::string_view section);

} // namespace tarlo
