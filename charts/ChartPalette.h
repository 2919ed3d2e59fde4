#pragma once
// The categorical colours of the treemap, pie and xy-chart views: the same index always gets
// the same colour, and colours do not come back (every later round of 12 is a new shade).

#include <QColor>

#include <array>
#include <cstdint>

namespace tarlo::ChartPalette {

// Blue, green, orange, purple, pink, red, teal, indigo, yellow, brown, mint, cyan.
const std::array<QColor, 12>& colors(bool dark = false);

// The first 12 are the named colours; later indices take shades of them. Negative indices
// wrap within the first 12 (-1 is cyan).
QColor color(int64_t index, bool dark = false);

} // namespace tarlo::ChartPalette
