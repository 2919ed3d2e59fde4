#pragma once
// Numbers written by a format specifier as charts configure them:
// [[fill]align][sign][symbol][0][width][,][.precision][~][type], with the types e, f, g, r, s,
// %, p and d, and no type meaning the shortest of twelve significant digits. "$0,0" is read as
// "$,": a dollar and thousands separators.

#include <optional>
#include <string>
#include <string_view>

namespace tarlo {

// value as spec writes it; none when spec is no specifier this reads.
std::optional<std::string> formatNumber(double value, std::string_view spec);

} // namespace tarlo
