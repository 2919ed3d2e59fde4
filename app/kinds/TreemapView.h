#pragma once
// A treemap diagram: the treemap chart sized to the bounds, or "No values" when nothing tiles.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QPointF>

#include <optional>
#include <string>

class QPainter;

namespace tarlo {

void drawTreemapView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

// The whole name of the tile at `at` (diagram points) when the drawing shortens its text or
// shows none.
std::optional<std::string> treemapShortenedAt(const LaidOutDiagram& laid, QPointF at);

} // namespace tarlo
