/*
 * Sizes the canvases of pie, XY and quadrant charts, and works out the geometry of git graphs. For
 * charts it copies the data into the result and sets bounds, widened for pie and XY charts by
 * measuring the same label texts that the helpers here produce. For git graphs it maps columns and
 * lanes to points, routes links around the dots of other commits and grows the canvas to hold tags
 * and ids. Routing samples each candidate path in short steps and asks a Dots index, built
 * beforehand from the dots, how many it runs too close to.
 */
#include "engine/layout/kinds/ChartLayout.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace tarlo {

std::string pieValueText(double value) {
    double r = std::round(value);
    // Whole numbers that fit a long long print without decimals; the upper bound is strict because
    // 2^63 itself does not fit. The rest, infinities and NaN included, go through %g with six
    // significant digits: 2.5 stays "2.5", 1234567.5 becomes "1.23457e+06".
    if (std::isfinite(value) && r == value && r >= -0x1p63 && r < 0x1p63)
        return std::to_string(static_cast<long long>(r));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string pieSliceName(const PieSlice& slice, bool showData) {
    if (!showData) return slice.label;
    return slice.label + " (" + pieValueText(slice.value) + ")";
}

std::string pieShareText(double share) {
    // Written as a negation so that NaN ends here along with zero and negative shares.
    if (!(share > 0)) return "0%";
    const double percent = std::round(share * 100);
    // A small share still shows as present: 0.004 rounds to 0 and gives "<1%", while 0.006 gives
    // "1%".
    if (percent < 1) return "<1%";
    // The cap comes before the cast, which keeps an oversized or infinite share within int range.
    return std::to_string(static_cast<int>(std::min(percent, 100.0))) + "%";
}

double pieTextPosition(const PieData& pie) {
    const double at = pie.textPosition.value_or(0.75);
    // std::clamp would let NaN through, hence the separate test, which also sends infinities to
    // the default.
    return std::isfinite(at) ? std::clamp(at, 0.0, 1.0) : 0.75;
}

std::string xyDataLabelText(double value) {
    // Two decimals with halves rounded upwards, for negative values too: 0.125 becomes 0.13 and
    // -0.125 becomes -0.12. Values that round to zero or are not finite read "0".
    const double r = std::floor(value * 100 + 0.5) / 100;
    if (!std::isfinite(r) || r == 0) return "0";
    char buffer[40];
    // to_chars writes the shortest text that reads back as r and adds no terminator, so the string
    // ends at written.ptr.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, r);
    return std::string(buffer, written.ptr);
}

std::string xyCategoryLabel(const XYChartData& chart, size_t index) {
    // Categories past the given labels are numbered from 1: with 3 labels, index 4 reads "5".
    if (index < chart.xAxisLabels.size()) return chart.xAxisLabels[index];
    return std::to_string(index + 1);
}

} // namespace tarlo

namespace tarlo::DiagramLayout {

namespace {

// The pie canvas: the legend takes at most half the inner width (12 margins), with 26 for its
// swatch and gap, and one 22-high row per slice.
Size pieCanvas(const PieData& pie, const LayoutConfig& config, const TextMeasuring& measurer) {
    double widest = 0;
    for (const PieSlice& s : pie.slices)
        widest = std::max(widest,
                          measurer.size(pieSliceName(s, pie.showData), MeasuredFont::edgeLabelPlain).width -
                              fontStyle(MeasuredFont::edgeLabelPlain).padWidth);
    // Doubled because the legend may have only half: a widest name of 99.5 needs 100 + 1 + 26 =
    // 127, so the canvas asks for 2 * 127 + 24 = 278, up to three chart widths.
    const double width = std::min(2 * (std::ceil(widest) + 1 + 26) + 24, 3 * config.chartWidth);
    const double height = std::min(22 * static_cast<double>(pie.slices.size()) + 24, kMaxTextHeight);
    return {std::max(config.chartWidth, width), std::max(config.chartHeight, height)};
}

} // namespace

LaidOutDiagram layoutChart(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    // Any kind other than pie is treated as an XY chart.
    out.kind = diagram.kind == DiagramKind::pie ? DiagramKind::pie : DiagramKind::xychart;
    out.title = diagram.title;
    if (out.kind == DiagramKind::pie) {
        out.pie = diagram.pie.value_or(PieData{});
        out.bounds = {{0, 0}, pieCanvas(*out.pie, config, measurer)};
        return out;
    }
    XYChartData chart = diagram.chart.value_or(XYChartData{});
    size_t slots = chart.xAxisLabels.size();
    // The longest series counts as well as the labels: 3 labels and 5 values make 5 slots.
    for (const ChartSeries& s : chart.series) slots = std::max(slots, s.values.size());
    double widest = 0;
    for (size_t i = 0; i < slots; ++i)
        widest = std::max(widest, measurer.size(xyCategoryLabel(chart, i), XYChartGeometry::labelFont).width);
    widest = std::ceil(widest) + 1;
    Size size;
    if (chart.isHorizontal) {
        // Labels sit left of the plot, after the card margin and the axis title.
        bool titled = chart.xAxisLabel && !chart.xAxisLabel->empty();
        // Here long labels cost width, at least 36 being kept for them, while the number of
        // categories sets the height.
        double needed = 12 + (titled ? 18 : 0) + std::max(36.0, widest + XYChartGeometry::labelGap) +
                        XYChartGeometry::minPlotWidth + 20;
        double span = static_cast<double>(slots) * config.chartCategorySlot + config.chartSideMargin;
        size = {std::clamp(needed, config.chartWidth, 3 * config.chartWidth),
                std::max(config.chartHeight, span)};
    } else {
        // Each label stays whole under its band.
        double slot = std::clamp(widest + 2 * XYChartGeometry::labelGap, config.chartCategorySlot,
                                 3 * config.chartCategorySlot);
        // All bands share one width, so a single long label widens every one of them, up to three
        // times the configured slot.
        double span = static_cast<double>(slots) * slot + config.chartSideMargin;
        size = {std::max(config.chartWidth, span), config.chartHeight};
    }
    out.bounds = {{0, 0}, size};
    out.chart = std::move(chart);
    return out;
}

LaidOutDiagram layoutQuadrant(const Diagram& diagram, const LayoutContext&) {
    LaidOutDiagram out;
    out.kind = DiagramKind::quadrant;
    out.title = diagram.title;
    out.quadrant = diagram.quadrant.value_or(QuadrantData{});
    // The canvas is fixed, so nothing is measured and the context goes unused.
    out.bounds = {{0, 0}, QuadrantGeometry::canvasSize};
    return out;
}

} // namespace tarlo::DiagramLayout

namespace tarlo::QuadrantGeometry {

Point plotPoint(double x, double y) {
    // Page y grows downwards while y in the data grows upwards: y = 0 lies on the plot's bottom
    // edge.
    return {plotRect.origin.x + plotSide * x, plotRect.origin.y + plotRect.size.height - plotSide * y};
}

} // namespace tarlo::QuadrantGeometry

namespace tarlo::GitGraphGeometry {

namespace {

int64_t lastColumnOf(const std::vector<GitCommitNode>& commits) {
    int64_t last = 0;
    for (const GitCommitNode& c : commits) last = std::max(last, c.column);
    return last;
}

} // namespace

Flow flowOf(const GitGraphData& graph) {
    // Upward flow counts only for a vertical graph. The last column is kept because commitPoint
    // mirrors columns about it.
    return {graph.isVertical, graph.isVertical && graph.isBottomToTop.value_or(false),
            lastColumnOf(graph.commits)};
}

Rect canvasSize(const std::vector<GitCommitNode>& commits, const std::vector<GitBranchLane>& branches,
                bool isVertical) {
    // Starting from 0 leaves room for one lane and one column even in an empty graph.
    int64_t maxLane = 0;
    for (const GitBranchLane& b : branches) maxLane = std::max(maxLane, b.lane);
    double along = static_cast<double>(lastColumnOf(commits)) * commitStep;
    double across = static_cast<double>(maxLane) * laneStep;
    if (isVertical) return {{0, 0}, {across + leftMargin + rightMargin, along + labelMargin + bottomMargin}};
    return {{0, 0}, {along + leftMargin + rightMargin, across + topMargin + bottomMargin}};
}

Point commitPoint(int64_t column, int64_t lane, const Flow& flow) {
    auto c = static_cast<double>(column), l = static_cast<double>(lane);
    if (!flow.isVertical) return {leftMargin + commitStep * c, topMargin + laneStep * l};
    // Upward mirrors downward: the names' margin moves to the bottom.
    if (flow.isUpward) c = static_cast<double>(flow.lastColumn) - c;
    // With last column 4, an upward graph puts column 0 four steps down and column 4 at the top.
    return {leftMargin + laneStep * l, (flow.isUpward ? bottomMargin : labelMargin) + commitStep * c};
}

Point commitPoint(int64_t column, int64_t lane, bool isVertical) {
    return commitPoint(column, lane, Flow{isVertical});
}

namespace {

// Points along the path, each piece cut into steps of at most a point.
template <typename Visit> void walkPath(const LinkPath& path, Visit&& visit) {
    Point at = path.from;
    visit(at);
    for (const LinkPiece& piece : path.pieces) {
        // A curve is no longer than the path through its control points. The chord is added on top
        // for spare steps, as even steps in t are not even in length.
        const double reach =
            std::hypot(piece.to.x - at.x, piece.to.y - at.y) +
            (piece.isCurve ? std::hypot(piece.c1.x - at.x, piece.c1.y - at.y) +
                                 std::hypot(piece.c2.x - piece.c1.x, piece.c2.y - piece.c1.y) +
                                 std::hypot(piece.to.x - piece.c2.x, piece.to.y - piece.c2.y)
                           : 0);
        // A straight piece of 30.2 takes 31 steps. A piece of no length still gets one, and the
        // cap bounds the work on very long ones.
        const int steps = std::clamp(static_cast<int>(std::ceil(reach)), 1, 4096);
        for (int i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps, s = 1 - t;
            if (!piece.isCurve) {
                visit(Point{at.x + (piece.to.x - at.x) * t, at.y + (piece.to.y - at.y) * t});
                continue;
            }
            // The cubic Bézier weights, which sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375
            // and 0.125.
            const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
            visit(Point{a * at.x + b * piece.c1.x + c * piece.c2.x + d * piece.to.x,
                        a * at.y + b * piece.c1.y + c * piece.c2.y + d * piece.to.y});
        }
        at = piece.to;
    }
}

// Shared by all Dots objects, and atomic so that walks on several threads can add to it.
std::atomic<int64_t> dotLooks{0};

} // namespace

int64_t Dots::cellKey(int64_t column, int64_t row) {
    // The column fills the upper 32 bits and the row the lower. The mask drops the sign bits of a
    // negative row, which would otherwise flip the column: row -1 becomes 0xffffffff.
    return (column << 32) ^ (row & 0xffffffff);
}

Dots::Dots(std::vector<Point> dots) : dots_(std::move(dots)) {
    // crossedBy must divide by the same side, or it would look in the wrong cells. Floor, unlike
    // truncation, keeps the cells around zero the same size as the others: -0.5 goes to cell -1.
    constexpr double side = 2 * linkClearance;
    for (size_t i = 0; i < dots_.size(); ++i)
        cells_[cellKey(std::llround(std::floor(dots_[i].x / side)),
                       std::llround(std::floor(dots_[i].y / side)))]
            .push_back(i);
}

int64_t Dots::looks() {
    return dotLooks.load();
}

// One walk along the path, each point asking only the cells around it: a dot within the
// clearance lies in the 3 x 3 cells about the point, the cells being twice the clearance wide.
int Dots::crossedBy(const LinkPath& path, Point from, Point to) const {
    // The link's own ends are told apart by position, within half a point, since dots carry no
    // commit id.
    auto same = [](Point a, Point b) { return std::abs(a.x - b.x) < 0.5 && std::abs(a.y - b.y) < 0.5; };
    constexpr double side = 2 * linkClearance;
    std::vector<size_t> crossed, near;
    int64_t looked = 0, column = 0, row = 0;
    // Cell (0, 0) is a real cell, so without this flag a path starting there would not gather its
    // dots.
    bool first = true;
    walkPath(path, [&](Point p) {
        const int64_t c = std::llround(std::floor(p.x / side)), r = std::llround(std::floor(p.y / side));
        // Points a step apart mostly share a cell: the dots about it are gathered once.
        if (first || c != column || r != row) {
            first = false;
            column = c;
            row = r;
            near.clear();
            for (int64_t x = c - 1; x <= c + 1; ++x)
                for (int64_t y = r - 1; y <= r + 1; ++y)
                    if (auto cell = cells_.find(cellKey(x, y)); cell != cells_.end())
                        near.insert(near.end(), cell->second.begin(), cell->second.end());
        }
        for (size_t i : near) {
            ++looked;
            const Point& dot = dots_[i];
            if (std::hypot(p.x - dot.x, p.y - dot.y) < linkClearance && !same(dot, from) && !same(dot, to))
                crossed.push_back(i);
        }
    });
    dotLooks += looked;
    // A dot is recorded at every sample that comes near it; sorting and removing repeats counts
    // each dot once.
    std::sort(crossed.begin(), crossed.end());
    return static_cast<int>(std::unique(crossed.begin(), crossed.end()) - crossed.begin());
}

double distanceTo(const LinkPath& path, Point at) {
    double nearest = std::numeric_limits<double>::infinity();
    // Measured at the walk's samples, which lie on the path, so the result may be slightly above
    // the true distance but not below it.
    walkPath(path, [&](Point p) { nearest = std::min(nearest, std::hypot(p.x - at.x, p.y - at.y)); });
    return nearest;
}

LinkPath linkPath(Point parent, Point child, bool isVertical, const Dots& dots) {
    // Along the flow (u) and across it (v), so one rule serves both orientations.
    auto u = [&](Point p) { return isVertical ? p.y : p.x; };
    auto v = [&](Point p) { return isVertical ? p.x : p.y; };
    auto point = [&](double along, double across) {
        return isVertical ? Point{across, along} : Point{along, across};
    };
    // A curve from a to b that leaves along a's lane and arrives along b's.
    auto bend = [&](Point a, Point b) {
        // Both control points sit halfway along the flow: from (0, 0) to (40, 30) in u and v they
        // are (20, 0) and (20, 30).
        const double mid = (u(a) + u(b)) / 2;
        return LinkPiece{true, point(mid, v(a)), point(mid, v(b)), b};
    };
    const double pu = u(parent), pv = v(parent), cu = u(child), cv = v(child);
    const bool sameLane = std::abs(pv - cv) < 0.5, sameColumn = std::abs(pu - cu) < 0.5;
    LinkPath plain{parent, {sameLane || sameColumn ? LinkPiece{false, {}, {}, child} : bend(parent, child)}};
    // Within one column there is no length along the flow for a detour to bend in, so that link
    // stays straight whatever it crosses.
    if (sameColumn || dots.crossedBy(plain, parent, child) == 0) return plain;

    // Runs along a track across the flow: bends of one step onto and off it.
    const double d = cu > pu ? 1 : -1, span = std::abs(cu - pu);
    auto along = [&](double track) {
        // A track on either end's lane needs a single bend, which may take a full step. A track
        // between lanes needs two, so each gets half: over a span of one step they meet in the
        // middle with no straight run between them.
        const double reach =
            std::min(commitStep, span) * (std::abs(track - pv) < 0.5 || std::abs(track - cv) < 0.5 ? 1 : 0.5);
        LinkPath path{parent, {}};
        Point on = point(pu + d * reach, track), off = point(cu - d * reach, track);
        // An end already on the track needs no bend there; setting the point equal to it skips
        // that piece below.
        if (std::abs(track - pv) < 0.5) on = parent;
        if (std::abs(track - cv) < 0.5) off = child;
        if (on != parent) path.pieces.push_back(bend(parent, on));
        if (std::abs(u(off) - u(on)) > 0.01) path.pieces.push_back({false, {}, {}, off});
        if (off != child) path.pieces.push_back(bend(off, child));
        return path;
    };
    std::vector<double> tracks;
    // On a shared lane the plain link has already tried that track and crossed something.
    if (!sameLane) tracks = {cv, pv};
    // The gaps between lanes, from those nearest the child's lane out, one beyond each side.
    const double low = std::min(pv, cv) - laneStep / 2, high = std::max(pv, cv) + laneStep / 2;
    std::vector<double> gaps;
    // Lanes 0 and 2 give gaps at -0.5, 0.5, 1.5 and 2.5 lane steps. The 0.01 keeps the last one
    // despite rounding.
    for (double g = low; g <= high + 0.01; g += laneStep) gaps.push_back(g);
    // With the child on lane 2 the order becomes 1.5, 2.5, 0.5, -0.5; the stable sort leaves equal
    // distances in ascending order.
    std::stable_sort(gaps.begin(), gaps.end(),
                     [&](double a, double b) { return std::abs(a - cv) < std::abs(b - cv); });
    tracks.insert(tracks.end(), gaps.begin(), gaps.end());

    LinkPath best = plain;
    int fewest = dots.crossedBy(plain, parent, child);
    for (double track : tracks) {
        LinkPath path = along(track);
        const int crossed = dots.crossedBy(path, parent, child);
        // Only a strictly better track replaces the current one, so ties go to the plain link or
        // the earlier track. If no track is clear, the one with the fewest crossings is used.
        if (crossed < fewest) {
            best = std::move(path);
            fewest = crossed;
        }
        if (fewest == 0) break;
    }
    return best;
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::gitGraph;
    out.title = diagram.title;
    out.gitGraph = diagram.gitGraph.value_or(GitGraphData{});
    const GitGraphData& g = *out.gitGraph;
    out.bounds = canvasSize(g.commits, g.branches, g.isVertical);
    // Tags and written ids are drawn whole: the canvas grows to hold them where they reach.
    std::unordered_map<std::string, int64_t> lanes;
    for (const GitBranchLane& b : g.branches) lanes.emplace(b.name, b.lane);
    const Flow flow = flowOf(g);
    // Both start from the plain canvas and only grow below.
    double right = out.bounds.size.width, bottom = out.bounds.size.height;
    auto width = [&](const std::string& text) {
        return std::ceil(context.measurer.size(text, MeasuredFont::bandCaption).width) + 2;
    };
    for (const GitCommitNode& c : g.commits) {
        auto lane = lanes.find(c.branch);
        // A commit whose branch is unknown is placed on lane 0.
        const Point at = commitPoint(c.column, lane == lanes.end() ? 0 : lane->second, flow);
        // Across the page, a tag 55 wide over x = 40 reaches 40 + 27.5 + 8 = 75.5. Over x = 20 it
        // would pass the left edge, so it is counted from 2 and reaches 2 + 55 + 8 = 65.
        const bool tagged = c.tag && !c.tag->empty();
        // Tags sit over their dot across the page, right of it down the page.
        if (tagged)
            right = std::max(
                right, g.isVertical ? at.x + commitRadius + 4 + width(*c.tag) * 1.1 + 12
                                    : std::max(at.x + width(*c.tag) * 1.1 / 2, 2 + width(*c.tag) * 1.1) + 8);
        if (g.hidesCommitLabels.value_or(false) || !c.hasWrittenID.value_or(false) || c.id.empty()) continue;
        const double w = width(c.id), start = tagged ? idGapUnderTag : idGap;
        if (g.isVertical) {
            // Left of the dot, or right of it where the left margin is too narrow.
            if (at.x - commitRadius - 4 - w < 2) right = std::max(right, at.x + commitRadius + 4 + w + 4);
        } else if (g.rotatesCommitLabels.value_or(false)) {
            // A box turned by 45 degrees reaches (width + height) / √2 along each axis: width and
            // line height adding up to 100 reach 70.7 both right and down.
            const double reach = (w + aslantLineHeight) * std::numbers::sqrt2 / 2;
            right = std::max(right, at.x + reach + 4);
            bottom = std::max(bottom, at.y + start + reach + 4);
        } else {
            right = std::max(right, at.x + w / 2 + 4);
            bottom = std::max(bottom, at.y + start + 14 + 4);
        }
    }
    out.bounds.size = {std::ceil(right), std::ceil(bottom)};
    return out;
}

} // namespace tarlo::GitGraphGeometry
