#pragma once
// The look of a comment pin: a red numbered disc, the ring of an open pin, and the ghost that
// shows the next number under the pointer. One drawing for the canvas, the column and images.

#include <QPainter>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarlo {

// The badge's side and the room its shadow and rings take around the centre.
inline constexpr double kCommentBadgeSide = 26;
inline constexpr double kCommentPinExtent = 19;

// A detached comment (its block was removed) is grey with a broken border.
void paintCommentBadge(QPainter& painter, QPointF center, int64_t number, bool detached = false);
// The ring drawn over a pin while its editor is open.
void paintCommentOpenRing(QPainter& painter, QPointF center);
void paintCommentGhost(QPainter& painter, QPointF center, int64_t number);

// Which of the pins at these centres (in drawing order, later over earlier) are worth drawing, in
// drawing order: a pin that a later one covers is left out, so many comments on one spot cost one
// badge. Covered means at the same place; when more pins than a view can tell apart remain, also
// within half a badge of a later one. keep, when given, is always drawn (an open pin).
std::vector<size_t> visiblePins(const std::vector<QPointF>& centers,
                                std::optional<size_t> keep = std::nullopt);

} // namespace tarlo
