#pragma once
// The still image of a hint badge: what a read-only drawing shows where a live badge would sit.

#include "app/theme/Appearance.h"
#include "engine/model/Node.h"

#include <QPointF>

class QPainter;

namespace tarlo {

// The badge's side in points: 18 compact, 24 full.
double hintBadgeSide(bool compact);

// Draws the badge of hint centred on centre: an info disc, or for a hint with a target an
// arrow disc (documents) or a code disc (anything else).
void drawHintBadgeGlyph(QPainter& painter, QPointF centre, const Hint& hint, bool compact,
                        const Appearance& appearance);

} // namespace tarlo
