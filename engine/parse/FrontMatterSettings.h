#pragma once
// The settings of one diagram kind, as a body configures it: the «key: value» pairs under
// «config:» → «section:» in its leading "---" block, then those under «init» → «section» of its
// «%%{ … }%%» directives, later ones after earlier ones. Values are unquoted.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlo {

std::vector<std::pair<std::string, std::string>> frontMatterSettings(const std::vector<std::string>& lines,
                                                                     std::string_view section);

} // namespace tarlo
