#pragma once
// Where the document canvas puts its cards: a card with a position sits there, every other
// card is stacked at x 0 below the total height of all cards before it (positioned or not).

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tarlo::CanvasLayout {

inline constexpr double spacing = 30;
inline constexpr double pad = 48; // margin round the content, part of the "doc" space

struct Item {
    QSizeF size;
    std::optional<QPointF> position; // layout coordinates
};

struct Frame {
    QPointF origin;
    QSizeF size;
    bool positioned = false;
};

// The width cards are measured with: at least 660, 4000 without a usable proposal.
double measuringWidth(std::optional<double> proposal);
std::vector<Frame> frames(const std::vector<Item>& items, double gap = spacing);
// The extent of the frames (without the margin).
QSizeF size(const std::vector<Frame>& frames);
// How far every card moves so none lies left of or above the origin: never negative.
QPointF originShift(const std::vector<std::optional<QPointF>>& positions);

} // namespace tarlo::CanvasLayout
