#pragma once
// The settings of one diagram kind, as a body configures it: the «key: value» lines under
// «section:» in its leading "---" block (indented deeper than it), then the pairs of the
// «'section': {...}» object of its init directives («%%{init: {...}}%%», over one line or
// several), later ones after earlier ones. Values are unquoted.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlo {

std::vector<std::pair<std::string, std::string>> frontMatterSettings(const std::vector<std::string>& lines,
                                                                     std::string_view section);

} // namespace tarlo
