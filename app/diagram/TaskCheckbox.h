#pragma once
// The task checkbox glyph ("[ ]", "[x]") of table cells and prose task items.

#include "app/theme/Appearance.h"

#include <QPointF>

class QPainter;

namespace tarlo {

// A 14-point rounded square centred on centre; checked boxes are accent with a check mark.
void drawTaskCheckbox(QPainter& painter, bool checked, QPointF centre, const Appearance& appearance);

} // namespace tarlo
