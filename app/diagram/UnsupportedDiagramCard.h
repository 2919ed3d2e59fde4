#pragma once
// The notice drawn in place of a diagram whose kind keyword has no view.

#include "app/theme/Appearance.h"

#include <QRectF>

#include <optional>
#include <string>

class QPainter;

namespace tarlo {

// The card's heading for the unrecognised keyword.
std::string unsupportedDiagramTitle(const std::optional<std::string>& keyword);

// Draws the card filling rect, content pinned to its top-left corner.
void drawUnsupportedDiagramCard(QPainter& painter, const QRectF& rect,
                                const std::optional<std::string>& keyword, const Appearance& appearance);

} // namespace tarlo
