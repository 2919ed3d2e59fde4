#pragma once
// The notice drawn in place of a diagram whose kind keyword has no view: a diagram language not
// drawn here yet, or a word that names no diagram language at all.

#include "app/theme/Appearance.h"

#include <QRectF>

#include <optional>
#include <string>

class QPainter;

namespace tarlo {

struct UnsupportedNotice {
    std::string title, message;
    bool operator==(const UnsupportedNotice&) const = default;
};
// What the card says for the unrecognised keyword.
UnsupportedNotice unsupportedDiagramNotice(const std::optional<std::string>& keyword);

// Draws the card filling rect, content pinned to its top-left corner.
void drawUnsupportedDiagramCard(QPainter& painter, const QRectF& rect,
                                const std::optional<std::string>& keyword, const Appearance& appearance);

} // namespace tarlo
