#pragma once
// A diagram card's frame: its rounded background and border, and the header (title over
// subtitle) above the drawing. It is all a card's placeholder shows.

#include "engine/model/Diagram.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

class QPainter;

namespace tarlo {

struct Appearance;

struct CardChrome {
    static constexpr double padding = 20; // around the header and the drawing

    QSizeF size;  // the whole card's
    QRectF inner; // where the drawing goes, in card coordinates
    DiagramKind kind = DiagramKind::unknown;
    std::optional<std::string> title, subtitle;
    double titleHeight = 0, subtitleHeight = 0;

    // The frame of a card showing the diagram's header over a drawing of that size.
    static CardChrome around(const Diagram& diagram, QSizeF drawing);
    void draw(QPainter& painter, const Appearance& appearance) const;
};

} // namespace tarlo
