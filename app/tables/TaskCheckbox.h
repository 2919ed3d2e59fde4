#pragma once
// The still glyph of a table task checkbox ("[ ]", "[x]").

#include "app/theme/Appearance.h"

#include <QPointF>

class QPainter;

namespace tarlo {

// A 14-point rounded square centred on centre; checked boxes are accent with a check mark.
void drawTaskCheckbox(QPainter& painter, bool checked, QPointF centre, const Appearance& appearance);

} // namespace tarlo
