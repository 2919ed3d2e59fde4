#pragma once
// The developer gallery: every node shape, palette colour as fill, stroke and text, the stroke
// styles, arrowheads, edge styles, vertical edges, sequence messages and notes, drawn by the
// real node view and diagram drawing, one sheet per appearance.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"

class QPainter;

namespace tarlo {

struct NodeGalleryView {
    double width = 560;

    // The sheet's height at this width.
    double height() const;
    // Paints the sheet from (0, 0) over the appearance's text-background colour.
    void paint(QPainter& painter, const TarloTheme& theme, const Appearance& appearance) const;
};

} // namespace tarlo
