#pragma once
// The categorical colours of the treemap, pie and xy-chart views: the same index always gets
// the same colour, and colours do not come back (every later round of 12 is a new shade).

#include <QColor>

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tarlo::ChartPalette {

// Blue, green, orange, purple, pink, red, teal, indigo, yellow, brown, mint, cyan.
const std::array<QColor, 12>& colors(bool dark = false);

// The first 12 are the named colours; later indices take shades of them. Negative indices
// wrap within the first 12 (-1 is cyan).
QColor color(int64_t index, bool dark = false);

// Relative luminance and contrast ratio, as legibility rules measure them.
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);

// Text on an opaque colour: white where it reads at 4.5:1, else black, which then reads better.
QColor inkOn(const QColor& seen);

// top, at its alpha, laid over an opaque colour below.
QColor over(const QColor& top, const QColor& below);

// hue moved toward ink in whole percents, just far enough to read at ratio on each of belows;
// ink itself when no step does.
QColor readableOn(const QColor& hue, const QColor& ink, std::initializer_list<QColor> belows,
                  double ratio = 4.5);

} // namespace tarlo::ChartPalette
