#pragma once
// What a drawing paints, as a list of primitives in diagram points: shapes with their fill and
// outline, open lines, text runs with their font and colour, images. Recorded through the same
// draw passes that paint images, so another renderer of the same layout can be held against it.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tarlo {

struct DrawnPrimitive {
    enum class Kind { shape, line, text, image };
    Kind kind = Kind::shape;
    QRectF box;                         // bounding box; a text run's is its advance by ascent plus descent
    double loss = 0;                    // a shape's bounding-box area its outline leaves uncovered
    std::optional<QColor> fill, stroke; // opacity folded into the alpha
    double strokeWidth = 0;
    std::vector<double> dashes; // drawn and skipped lengths in points; empty when solid
    QString text;
    double size = 0; // font size in points
    int weight = 400;
    bool italic = false;
};

// The primitives drawDiagram paints for laid, in painting order.
std::vector<DrawnPrimitive> recordDiagram(const LaidOutDiagram& laid, const TarloTheme& theme,
                                          const Appearance& appearance);

} // namespace tarlo
