#pragma once
// The drawn outline of each node shape, fitted to the node's frame: the engine's outline
// geometry turned into a painter path.

#include "engine/layout/geometry/NodeOutline.h"
#include "engine/model/Node.h"

#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace tarlo {

// Closed outline of shape in rect (y down), with its fill rule set.
QPainterPath nodeOutlinePath(NodeShape shape, const QRectF& rect);

// One piece of a drawn outline: filled and stroked, or (an inner line, a brace) only stroked.
struct OutlinePiece {
    QPainterPath path;
    bool filled = true;
};

// The pieces of a shape drawn from several parts, back to front (see outlineParts); a shape
// drawn otherwise is one filled piece.
std::vector<OutlinePiece> nodeOutlinePieces(NodeShape shape, const QRectF& rect);

// A rounded rectangle; radius is clamped to half the shorter side.
QPainterPath roundedRectPath(const QRectF& rect, double radius);

} // namespace tarlo
