#pragma once
// A way for an edge that the layered routing could not keep clear of other nodes: along the
// gaps between the boxes, as a smooth curve through closely spaced points.

#include "engine/model/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tarlo::GapRouting {

// From start, on the boundary of fromFrame, to end, on toFrame's: out along each side's normal,
// then through the gaps at least margin from every obstacle; nothing when there is no way.
std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, std::span<const Rect> obstacles,
                                              double margin = 10);

// Search tables kept from one routing to the next, so that routing many edges allocates and
// clears them once.
struct Workspace {
    struct State {
        double cost;
        uint32_t previous;
        uint32_t stamp; // cost and previous hold this search's values where stamp == generation
    };
    std::vector<State> states;
    uint32_t generation = 0;
    std::vector<uint8_t> closed; // per grid point: closed point, segment right, segment down
    struct Entry {
        double f; // cost so far plus estimate
        double h; // estimate
        uint32_t state;
    };
    std::vector<Entry> open; // a heap
    std::vector<Rect> blocks;
    std::vector<double> xs, ys, toEndX, toEndY;
    std::vector<double> sorted, few; // the crowding check's values along one axis
    std::vector<Rect> obstacles;     // shared and extra obstacles as one list
};
std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, std::span<const Rect> obstacles,
                                              Workspace& workspace, double margin = 10);

// Obstacles shared by many routings (the nodes of a drawing), their sides sorted once along each
// axis: a routing then tells a window too crowded to search by walking the sides within it,
// without gathering and sorting them again. Routing past a drawing's long edges meets such
// windows for most of its tries.
class SharedObstacles {
  public:
    explicit SharedObstacles(std::span<const Rect> obstacles, double margin = 10);
    std::span<const Rect> rects() const { return rects_; }
    double margin() const { return margin_; }
    // Whether every search between the two frames, past these obstacles and the extra ones,
    // whose window holds region is too crowded to run: the obstacles' sides within region alone
    // give too many grid lines.
    bool crowds(const Rect& region, const Rect& fromFrame, const Rect& toFrame, std::span<const Rect> extra,
                Workspace& workspace) const;

  private:
    friend std::optional<std::vector<Point>> routeAround(Point, const Rect&, Point, const Rect&,
                                                         const SharedObstacles&, std::span<const Rect>,
                                                         Workspace&);
    // The grid lines along one axis that the sides within region of the obstacles a search in
    // that window takes give, with values (ends, window sides) added; values is left sorted.
    size_t lineCount(const Rect& region, bool alongX, const Rect& fromFrame, const Rect& toFrame,
                     std::span<const Rect> extra, std::vector<double>& values) const;
    struct Side {
        double at;      // a side of the obstacle grown by the margin
        uint32_t index; // into rects_ and grownRects_
    };
    std::vector<Rect> rects_, grownRects_;
    std::vector<Side> xSides_, ySides_; // by at
    double margin_;
};

// The window a search from start to end stays in.
Rect searchWindow(Point start, const Rect& fromFrame, Point end, const Rect& toFrame, double margin = 10);

// The same as routing around the shared obstacles and extra ones (few, such as group frames)
// given as one list, with the shared obstacles' margin.
std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, const SharedObstacles& shared,
                                              std::span<const Rect> extra, Workspace& workspace);

} // namespace tarlo::GapRouting
