/*
 * Places each note beside the union of its anchors' frames, then moves it if it collides with an
 * obstacle, an earlier note or a sampled point of an edge. Notes are handled in input order and
 * each placed frame becomes an obstacle for the next, so the order of the notes affects the
 * result. When the search finds no free spot the note stays where it would naturally stand,
 * overlap included. Overflow past the left and top margins is measured separately, and the shift
 * moves notes, anchors and leaders together.
 */
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/measure/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace tarlo::LayoutMetrics {

namespace {

struct Direction2 {
    double x, y;
};

// Directions are tried in list order at every distance, so the first entry is the preferred side
// and the last its opposite. y points down, so {0, 1} is below.
constexpr Direction2 kOver[] = {{0, 1}, {-0.7, 0.7},  {0.7, 0.7},  {-1, 0},
                                {1, 0}, {-0.7, -0.7}, {0.7, -0.7}, {0, -1}};
constexpr Direction2 kLeft[] = {{-1, 0}, {-0.7, 0.7}, {-0.7, -0.7}, {0, 1},
                                {0, -1}, {0.7, 0.7},  {0.7, -0.7},  {1, 0}};
constexpr Direction2 kRight[] = {{1, 0},  {0.7, 0.7},  {0.7, -0.7},  {0, 1},
                                 {0, -1}, {-0.7, 0.7}, {-0.7, -0.7}, {-1, 0}};

// The search reaches 360 points out; a tiny step is coarsened so that a note never tries more
// than 500 distances (4000 candidates).
constexpr double kSearchReach = 360;
constexpr int kMaxDistances = 500;

std::vector<Point> edgeSamples(std::span<const LaidOutEdge> edges) {
    std::vector<Point> samples;
    for (const LaidOutEdge& e : edges) {
        const std::vector<Point>& p = e.path;
        if (p.size() == 4) {
            // Eight parameters from 0.08 to 0.92, leaving out the very ends of the path.
            for (int i = 0; i < 8; ++i) samples.push_back(point(p, 0.08 + 0.12 * i));
        } else if (p.size() >= 2) {
            // Corners and segment middles only, so a long straight segment is tested at three
            // points.
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                samples.push_back(p[i]);
                samples.push_back(0.5 * (p[i] + p[i + 1]));
            }
            samples.push_back(p.back());
        }
    }
    return samples;
}

} // namespace

std::vector<LaidOutNote> placeNotes(std::span<const Note> notes, const AnchorLookup& anchor,
                                    std::span<const Rect> obstacles, std::span<const LaidOutEdge> edges,
                                    const LayoutConfig& config, const TextMeasuring& measurer) {
    const std::vector<Point> samples = edgeSamples(edges);
    std::vector<LaidOutNote> placed;
    auto collides = [&](const Rect& f) {
        for (const Rect& o : obstacles)
            if (intersects(grown(o, config.noteObstacleHalo), f)) return true;
        for (const LaidOutNote& n : placed)
            if (intersects(grown(n.frame, config.noteObstacleHalo), f)) return true;
        Rect halo = grown(f, config.noteEdgeHalo);
        for (Point s : samples)
            if (contains(halo, s)) return true;
        return false;
    };

    for (const Note& note : notes) {
        std::optional<Rect> a;
        for (const std::string& ref : note.nodeIDs)
            if (auto r = anchor(ref)) a = a ? unionRect(*a, *r) : *r;
        // A note whose references all fail to resolve is dropped.
        if (!a) continue;

        // The wrap width follows the anchor's width less 16, held between 152 and 244: an anchor
        // 200 wide wraps at 184. Both branches give 152 at 168, so there is no jump.
        double wrap = a->size.width <= 168 ? 152 : std::min(260.0, a->size.width) - 16;
        Size measured = measurer.size(TextMetrics::plainText(note.text), MeasuredFont::noteBody, wrap);
        Size size{measured.width, std::ceil(1.15 * measured.height)};

        Point origin;
        switch (note.placement) {
        case NotePlacement::over:
            origin = {midX(*a) - size.width / 2, maxY(*a) + config.noteOverOffset};
            break;
        case NotePlacement::leftOf:
            origin = {minX(*a) - size.width - config.noteSideOffset, midY(*a) - size.height / 2};
            break;
        case NotePlacement::rightOf:
            origin = {maxX(*a) + config.noteSideOffset, midY(*a) - size.height / 2};
            break;
        }
        const Rect natural{origin, size};
        Rect frame = natural;

        double step = config.noteSearchStep;
        // A step of 0 (or NaN) would never leave distance 0; such a search is skipped like a
        // negative one.
        if (collides(natural) && step > 0) {
            // 360 / 499 is about 0.72, so i runs from 0 to at most 499 before d passes the reach.
            step = std::max(step, kSearchReach / (kMaxDistances - 1));
            std::span<const Direction2> dirs = note.placement == NotePlacement::over     ? std::span(kOver)
                                               : note.placement == NotePlacement::leftOf ? std::span(kLeft)
                                                                                         : std::span(kRight);
            // At d = 0 a candidate straight beside the anchor clears it by 16 sideways or 14
            // vertically; d then adds to both radii.
            double rx = a->size.width / 2 + size.width / 2 + 16,
                   ry = a->size.height / 2 + size.height / 2 + 14;
            bool found = false;
            for (int i = 0; !found; ++i) {
                // Distance 0 is written out because 0 times an infinite step would be NaN.
                double d = i == 0 ? 0 : i * step;
                if (!(d <= kSearchReach)) break;
                for (Direction2 u : dirs) {
                    Rect candidate =
                        centeredRect({midX(*a) + u.x * (d + rx), midY(*a) + u.y * (d + ry)}, size);
                    if (!collides(candidate)) {
                        frame = candidate;
                        found = true;
                        break;
                    }
                }
            }
        }

        LaidOutNote laid{note.id, note, frame, *a, std::nullopt};
        // Only a note pushed far enough from its natural place gets a leader, ending on the
        // anchor's edge.
        if (distance(center(frame), center(natural)) > config.noteLeaderThreshold)
            laid.leaderTo = boundaryPoint(NodeShape::rectangle, *a, center(frame));
        placed.push_back(std::move(laid));
    }
    return placed;
}

// The shift that brings every note's left and top to the margin: a note at x = -5 with a margin of
// 20 asks for 25.
Point notesOverflow(std::span<const LaidOutNote> notes, double margin) {
    Point d;
    for (const LaidOutNote& n : notes) {
        d.x = std::max(d.x, margin - n.frame.origin.x);
        d.y = std::max(d.y, margin - n.frame.origin.y);
    }
    return d;
}

// The leader's end moves with the anchor frame, so it stays on that frame's edge.
void moveNotes(std::vector<LaidOutNote>& notes, Point d) {
    for (LaidOutNote& n : notes) {
        n.frame.origin.x += d.x;
        n.frame.origin.y += d.y;
        n.anchorFrame.origin.x += d.x;
        n.anchorFrame.origin.y += d.y;
        if (n.leaderTo) *n.leaderTo = {n.leaderTo->x + d.x, n.leaderTo->y + d.y};
    }
}

} // namespace tarlo::LayoutMetrics
