#pragma once
// A packet diagram: a box per field in rows of bits, its name inside and its first and last bit
// above; "No fields" when none was read.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawPacketView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
