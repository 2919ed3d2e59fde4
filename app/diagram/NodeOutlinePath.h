#pragma once
// The drawn outline of each node shape, fitted to the node's frame: the engine's outline
// geometry turned into a painter path.

#include "engine/layout/geometry/NodeOutline.h"
#include "engine/model/Node.h"

#include <QPainterPath>
#include <QRectF>

namespace tarlo {

// Closed outline of shape in rect (y down), with its fill rule set.
QPainterPath nodeOutlinePath(NodeShape shape, const QRectF& rect);

// A rounded rectangle; radius is clamped to half the shorter side.
QPainterPath roundedRectPath(const QRectF& rect, double radius);

} // namespace tarlo
