#pragma once
// Boxes bucketed into a uniform grid of cells, so that a query looks at the boxes near it
// instead of all of them.

#include "engine/layout/geometry/LayoutGeometry.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace tarlo {

class BoxGrid {
  public:
    BoxGrid() = default;
    // Box i keeps its index. One that is not finite, is turned inside out, or would fill much of
    // the grid, is kept aside and offered to every query.
    explicit BoxGrid(std::span<const Rect> boxes) : cells_(boxes.size()), seen_(boxes.size(), 0) {
        bool any = false;
        for (const Rect& b : boxes) {
            if (!plain(b)) continue;
            x0_ = any ? std::min(x0_, minX(b)) : minX(b), x1_ = any ? std::max(x1_, maxX(b)) : maxX(b);
            y0_ = any ? std::min(y0_, minY(b)) : minY(b), y1_ = any ? std::max(y1_, maxY(b)) : maxY(b);
            any = true;
        }
        // About one cell per box.
        const double w = x1_ - x0_, h = y1_ - y0_;
        const double side =
            std::sqrt(std::max(w * h, 1.0) / static_cast<double>(std::max<size_t>(boxes.size(), 1)));
        columns_ = cellCount(w, side), rows_ = cellCount(h, side);
        xScale_ = w > 0 ? columns_ / w : 0, yScale_ = h > 0 ? rows_ / h : 0;
        const size_t limit = std::max<size_t>(16, static_cast<size_t>(columns_) * rows_ / 4);
        std::vector<uint32_t> count(static_cast<size_t>(columns_) * rows_ + 1, 0);
        for (size_t i = 0; i < boxes.size(); ++i) {
            cells_[i] = cellsOf(boxes[i]);
            const Cells& c = cells_[i];
            if (!plain(boxes[i]) || static_cast<size_t>(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > limit) {
                cells_[i].aside = true;
                aside_.push_back(static_cast<uint32_t>(i));
                continue;
            }
            for (int x = c.x0; x <= c.x1; ++x)
                for (int y = c.y0; y <= c.y1; ++y) ++count[cell(x, y) + 1];
        }
        for (size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
        start_ = count;
        entries_.resize(count.back());
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Cells& c = cells_[i];
            if (c.aside) continue;
            for (int x = c.x0; x <= c.x1; ++x)
                for (int y = c.y0; y <= c.y1; ++y) entries_[count[cell(x, y)]++] = static_cast<uint32_t>(i);
        }
    }

    // Box i now lies in box; one that outgrows its cells is kept aside from here on. Indexes
    // the grid was not built with are ignored.
    void update(size_t i, const Rect& box) {
        if (i >= cells_.size()) return;
        Cells c = cellsOf(box);
        Cells& was = cells_[i];
        if (was.aside) return;
        if (plain(box) && c.x0 >= was.x0 && c.x1 <= was.x1 && c.y0 >= was.y0 && c.y1 <= was.y1) return;
        was.aside = true;
        aside_.push_back(static_cast<uint32_t>(i));
    }

    // Calls visit(i) once for each box i that may intersect query: every one that does, and
    // perhaps some that do not. A visit that returns a truth value ends the walk by returning false.
    template <class Visit> void visit(const Rect& query, Visit&& visit) {
        if (++stamp_ == 0) { // wrapped: no mark may look current
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        bool going = true;
        auto offer = [&](uint32_t i) {
            if (seen_[i] == stamp_) return;
            seen_[i] = stamp_;
            if constexpr (std::is_same_v<std::invoke_result_t<Visit&, size_t>, bool>)
                going = visit(static_cast<size_t>(i));
            else
                visit(static_cast<size_t>(i));
        };
        const Cells c = cellsOf(query);
        for (int x = std::min(c.x0, c.x1); going && x <= std::max(c.x0, c.x1); ++x)
            for (int y = std::min(c.y0, c.y1); going && y <= std::max(c.y0, c.y1); ++y)
                for (uint32_t k = start_[cell(x, y)], end = start_[cell(x, y) + 1]; going && k < end; ++k)
                    offer(entries_[k]);
        for (size_t k = 0; going && k < aside_.size(); ++k)
            offer(aside_[k]); // update() may grow it meanwhile
    }

  private:
    struct Cells {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        bool aside = false;
    };

    // Finite, and no side negative (such a box meets whatever spans it, wherever it sits).
    static bool plain(const Rect& r) {
        return std::isfinite(minX(r)) && std::isfinite(maxX(r)) && std::isfinite(minY(r)) &&
               std::isfinite(maxY(r)) && minX(r) <= maxX(r) && minY(r) <= maxY(r);
    }
    static int cellCount(double extent, double side) {
        return extent > 0 ? static_cast<int>(std::clamp(std::ceil(extent / side), 1.0, 1024.0)) : 1;
    }
    // Monotone in v and clamped to the grid, so boxes that meet share a cell; NaN goes to 0.
    static int cellOf(double v, double lo, double scale, int count) {
        double t = (v - lo) * scale;
        if (!(t >= 0)) return 0;
        if (t >= count - 1) return count - 1;
        return static_cast<int>(t);
    }
    Cells cellsOf(const Rect& r) const {
        return {cellOf(minX(r), x0_, xScale_, columns_), cellOf(maxX(r), x0_, xScale_, columns_),
                cellOf(minY(r), y0_, yScale_, rows_), cellOf(maxY(r), y0_, yScale_, rows_)};
    }
    size_t cell(int x, int y) const { return static_cast<size_t>(x) * rows_ + y; }

    double x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0, xScale_ = 0, yScale_ = 0;
    int columns_ = 1, rows_ = 1;
    std::vector<Cells> cells_;
    std::vector<uint32_t> start_{0, 0}, entries_, aside_, seen_;
    uint32_t stamp_ = 0;
};

} // namespace tarlo
