#pragma once
// The small line symbols of the launcher and the welcome, drawn with the painter so they follow
// the palette in light and dark alike.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tarlo {

enum class LauncherSymbol {
    plus,
    stack,
    chevronRight,
    book,
    bubbles,
    warning,
    personCircle,
    checkmarkCircle,
    circle,
    play,
    docOnDoc,
    checkmark
};

// Draws symbol centred in box, in tint.
void paintLauncherSymbol(QPainter& p, LauncherSymbol symbol, const QRectF& box, const QColor& tint);
// The symbol as an icon of size x size logical pixels.
QIcon launcherIcon(LauncherSymbol symbol, const QColor& tint, int size = 16);

} // namespace tarlo
