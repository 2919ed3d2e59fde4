#pragma once
// Drawing of one node inside its laid-out frame: outline, fill, stroke and label; terminal
// dots; the actor figure; the member box of class and entity nodes; mind-map nodes.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/model/Node.h"

#include <QColor>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace tarlo {

// The colour and stroke rules a node's style gives.
struct NodeColors {
    QColor fill;
    QColor stroke;
    QColor text;
    double strokeWidth = 1.5;
    std::vector<double> dashes;
};

// Resolves a node style against the palette in one appearance.
NodeColors nodeColors(const NodeStyle& style, const TarloTheme& theme, const Appearance& appearance);

// Draws node in frame.
void drawNode(QPainter& painter, const Node& node, const QRectF& frame, const TarloTheme& theme,
              const Appearance& appearance);

// Draws a mind-map node: the root as a capsule, the others tinted with their branch colour.
void drawMindMapNode(QPainter& painter, const Node& node, const QRectF& frame, bool isRoot, int64_t depth,
                     const QColor& branchColor, const Appearance& appearance);

} // namespace tarlo
