#pragma once
// The notice drawn in place of a diagram whose kind keyword has no view: a diagram language not
// drawn here yet, or a word that names no diagram language at all.

#include "app/theme/Appearance.h"
#include "engine/parse/UnsupportedNotice.h"

#include <QRectF>

#include <optional>
#include <string>

class QPainter;

namespace tarlo {

// Draws the card filling rect, content pinned to its top-left corner.
void drawUnsupportedDiagramCard(QPainter& painter, const QRectF& rect,
                                const std::optional<std::string>& keyword, const Appearance& appearance);
// The same card saying notice.
void drawNoticeCard(QPainter& painter, const QRectF& rect, const UnsupportedNotice& notice,
                    const Appearance& appearance);

} // namespace tarlo
