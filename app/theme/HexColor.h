#pragma once
// Colour text ("#" and three or six hexadecimal digits), its six-digit form, and the fixed
// colours of mind-map branches.

#include "app/theme/Appearance.h"

#include <QColor>

#include <optional>
#include <string>
#include <string_view>

namespace tarlo {

// Reads "#rgb" or "#rrggbb" ("#" signs at either end optional); anything else is mid grey.
QColor colorFromHex(std::string_view text);

// "#" and six upper-case hexadecimal digits; opacity is dropped.
std::string hexString(const QColor& color);

// The colour of a mind-map branch; no branch gives the secondary colour of the appearance.
QColor mindMapBranchColor(std::optional<int> branch, const Appearance& appearance);

} // namespace tarlo
