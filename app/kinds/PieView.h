#pragma once
// A pie diagram as a card: sectors from 12 o'clock clockwise in palette colours, a legend of
// slice names beside it.

#include "app/diagram/KindEnv.h"
#include "engine/layout/LaidOutDiagram.h"

#include <string>

class QPainter;

namespace tarlo {

// A slice value as shown: an integer without fraction when whole and within 64 bits, else "%g".
std::string pieValueText(double value);

// The legend name: the label, with " (value)" when the data is shown.
std::string pieSliceName(const PieSlice& slice, bool showData);

void drawPieView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
