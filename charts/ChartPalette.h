#pragma once
// The 12 categorical colours of the treemap, pie and xy-chart views: the same index always
// gets the same colour.

#include <QColor>

#include <array>
#include <cstdint>

namespace tarlo::ChartPalette {

// Blue, green, orange, purple, pink, red, teal, indigo, yellow, brown, mint, cyan.
const std::array<QColor, 12>& colors(bool dark = false);

// The colour at index modulo 12; negative indices wrap too (-1 is cyan).
QColor color(int64_t index, bool dark = false);

} // namespace tarlo::ChartPalette
