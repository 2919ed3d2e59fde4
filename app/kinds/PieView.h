#pragma once
// A pie diagram as a card: sectors from 12 o'clock clockwise in palette colours, a legend of
// slice names beside it.

#include "app/diagram/KindEnv.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QRectF>

#include <vector>

class QPainter;

namespace tarlo {

// Present mode's arrangement of a pie filling an offered size (padded 12): the pie, then 36
// points to its right a legend column of swatches and names, sized by the display scale s.
struct PieFill {
    QRectF pie;
    std::vector<QRectF> swatches; // circles, one per slice
    std::vector<QRectF> labels;
    double fontSize = 13;
};
PieFill pieFillLayout(const LaidOutDiagram& laid, QSizeF offered, double s);

void drawPieView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
