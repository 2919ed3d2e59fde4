#pragma once
// The colours of one appearance, light or dark: the desktop's semantic colours written out as an
// explicit table, so drawing never asks a widget or the platform palette.

#include "app/theme/ColorScheme.h"

#include <QColor>

namespace tarlo {

struct Appearance {
    ColorScheme scheme = ColorScheme::light;
    QColor primary;        // default foreground
    QColor secondary;      // dimmer foreground
    QColor tertiary;       // dimmest foreground
    QColor textBackground; // page behind text and images
    QColor controlBackground;
    QColor separator;
    QColor accent;
    QColor red, orange, yellow, green, blue, purple, gray;
    QColor windowBackground; // behind cards, e.g. the hollow of a merge commit
    QColor teal, mint, cyan, indigo, pink, brown;

    // The table of one scheme.
    static const Appearance& of(ColorScheme scheme);
};

} // namespace tarlo
