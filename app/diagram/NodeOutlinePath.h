#pragma once
// The drawn outline of each node shape, fitted to the node's frame.

#include "engine/model/Node.h"

#include <QPainterPath>
#include <QRectF>

namespace tarlo {

// Closed outline of shape in rect (y down), with its fill rule set.
QPainterPath nodeOutlinePath(NodeShape shape, const QRectF& rect);

// A rounded rectangle; radius is clamped to half the shorter side.
QPainterPath roundedRectPath(const QRectF& rect, double radius);

// Lid half-height of a cylinder of the given height (its text sits below the lid).
double cylinderCapHeight(double height);

} // namespace tarlo
