#pragma once
// Drawing of one edge: its line (polyline, one cubic, or a smoothed curve), trimmed to its
// arrowheads, dashed and widened by its style, interrupted under its label chip, with its end
// markers or ER cardinality marks; and the label chip itself.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/measure/TextMeasuring.h"
#include "engine/model/Edge.h"

#include <QPainterPath>
#include <QPen>
#include <QPointF>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace tarlo {

// The drawn line of an edge and the points its head marker sits on.
struct EdgeStrokePath {
    QPainterPath line;
    QPointF headTip, headApproach; // tip is the untrimmed last point
    QPointF tailTip, tailApproach;
    bool empty = true;
};

// The line through points (cubic for 4 curved points, smoothed for 5+ curved, else a
// polyline), with its ends pulled back by the trims.
EdgeStrokePath edgeStrokePath(const std::vector<QPointF>& points, bool curved, std::optional<double> headTrim,
                              std::optional<double> tailTrim);

// p moved toward guide by trim, never past the guide point.
QPointF trimmedEndpoint(QPointF p, QPointF guide, std::optional<double> trim);

// The two control points of segment i of the smoothed curve through points.
std::pair<QPointF, QPointF> smoothingControlPoints(size_t segment, const std::vector<QPointF>& points);

// Marker outlines; from is where the line approaches the tip.
QPainterPath triangleArrowheadPath(QPointF tip, QPointF from);
QPainterPath openArrowheadPath(QPointF tip, QPointF from);
QPainterPath crossMarkPath(QPointF tip, QPointF from);
// A sequence half head (halfTop, halfBottom: filled; stickTop, stickBottom: one stroke), its
// barb above a message drawn left to right when it is a top one; atTail for the sender's end.
QPainterPath halfArrowheadPath(ArrowKind kind, QPointF tip, QPointF from, bool atTail);

// Dash lengths of a style's dash text (spaces and commas separate; non-numbers skipped).
std::vector<double> dashLengths(const std::optional<std::string>& text);

// The default edge colour of an appearance (grey 0.4 light, 0.68 dark).
QColor defaultEdgeColor(const Appearance& appearance);

// How an edge's line is stroked: its style resolved against one appearance.
struct EdgeStroke {
    QColor color; // of the line and its arrowheads
    QPen pen;     // width, dashes, round caps and joins
};

// The stroke of edge; defaultColor where its style names no colour.
EdgeStroke edgeStroke(const Edge& edge, const TarloTheme& theme, const Appearance& appearance,
                      const QColor& defaultColor);

// Strokes one edge with its markers (ER marks in markColor).
void drawEdge(QPainter& painter, const Edge& edge, const std::vector<QPointF>& points, bool curved,
              std::optional<double> headTrim, std::optional<double> tailTrim, const EdgeStroke& stroke,
              const QColor& markColor, std::optional<QPointF> labelPoint, std::optional<QSizeF> labelSize);

// The style an edge label is measured and drawn in.
MeasuredFont edgeLabelFont(bool isPayload);

// Draws the short texts beside an edge's ends (multiplicities) in their laid-out frames.
void drawEdgeEndLabels(QPainter& painter, const LabelLines& tail, const LabelLines& head,
                       const Appearance& appearance);

// Draws an edge label chip around the label's lines, centred on its box.
void drawEdgeLabelChip(QPainter& painter, const LabelLines& label, bool isPayload,
                       const Appearance& appearance);

} // namespace tarlo
