#include "app/kinds/GitGraphView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "charts/ChartPalette.h"
#include "engine/layout/kinds/ChartLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <unordered_map>

namespace tarlo {

namespace {

// Where commits sit, with the lane table and flow worked out once for the whole graph.
class Grid {
  public:
    explicit Grid(const GitGraphData& g) : flow_(GitGraphGeometry::flowOf(g)) {
        for (const GitBranchLane& b : g.branches) lanes_.emplace(b.name, b.lane); // the first name wins
    }
    int64_t lane(const std::string& branch) const {
        auto it = lanes_.find(branch);
        return it == lanes_.end() ? 0 : it->second;
    }
    QPointF at(int64_t column, int64_t lane) const {
        Point p = GitGraphGeometry::commitPoint(column, lane, flow_);
        return {p.x, p.y};
    }
    QPointF at(const GitCommitNode& c) const { return at(c.column, lane(c.branch)); }
    bool isVertical() const { return flow_.isVertical; }
    bool isUpward() const { return flow_.isUpward; }

  private:
    GitGraphGeometry::Flow flow_;
    std::unordered_map<std::string, int64_t> lanes_;
};

} // namespace

QColor gitLaneColor(int64_t lane, const Appearance& a) {
    const std::array<QColor, 6> palette{a.blue, a.green, a.orange, a.purple, a.pink, a.teal};
    return palette[static_cast<size_t>(((lane % 6) + 6) % 6)];
}

QColor gitBranchNameColor(int64_t lane, const Appearance& a) {
    return ChartPalette::readableOn(gitLaneColor(lane, a), a.primary, {a.textBackground, a.windowBackground});
}

QPointF gitCommitPosition(const GitGraphData& g, const GitCommitNode& c) {
    return Grid(g).at(c);
}

std::optional<std::pair<QPointF, QPointF>> gitLinkControls(QPointF from, QPointF to, bool vertical) {
    const GitGraphGeometry::LinkPath route = GitGraphGeometry::linkPath(
        {from.x(), from.y()}, {to.x(), to.y()}, vertical, GitGraphGeometry::Dots());
    const GitGraphGeometry::LinkPiece& piece = route.pieces.front();
    if (!piece.isCurve) return std::nullopt;
    return std::pair{QPointF(piece.c1.x, piece.c1.y), QPointF(piece.c2.x, piece.c2.y)};
}

QStringList gitBranchNameLines(std::string_view name, const QFont& font, double width, int maxLines) {
    const QString text = qtext(name);
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (QStringView(u"/-_.").contains(text[i])) {
            pieces.push_back(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    if (start < text.size()) pieces.push_back(text.mid(start));
    QStringList lines;
    for (const QString& piece : pieces) {
        if (!lines.isEmpty() &&
            (lines.size() == maxLines || lineWidth((lines.back() + piece).toStdString(), font) <= width))
            lines.back() += piece;
        else
            lines.push_back(piece);
    }
    return lines;
}

namespace {

std::vector<GitLink> linksOf(const GitGraphData& g, const Grid& grid) {
    std::unordered_map<std::string, const GitCommitNode*> byID;
    for (const GitCommitNode& c : g.commits) byID.emplace(c.id, &c); // the first of duplicate ids wins
    std::vector<Point> points;
    points.reserve(g.commits.size());
    for (const GitCommitNode& c : g.commits) {
        QPointF at = grid.at(c);
        points.push_back({at.x(), at.y()});
    }
    const GitGraphGeometry::Dots dots(std::move(points));
    std::vector<GitLink> links;
    for (const GitCommitNode& c : g.commits) {
        QPointF to = grid.at(c);
        for (const std::string& parent : c.parents) {
            auto it = byID.find(parent);
            if (it == byID.end()) continue;
            QPointF from = grid.at(*it->second);
            const GitGraphGeometry::LinkPath route =
                GitGraphGeometry::linkPath({from.x(), from.y()}, {to.x(), to.y()}, g.isVertical, dots);
            QPainterPath path(from);
            for (const GitGraphGeometry::LinkPiece& piece : route.pieces) {
                if (piece.isCurve)
                    path.cubicTo(piece.c1.x, piece.c1.y, piece.c2.x, piece.c2.y, piece.to.x, piece.to.y);
                else
                    path.lineTo(piece.to.x, piece.to.y);
            }
            links.push_back({grid.lane(c.branch), std::move(path)});
        }
    }
    return links;
}

} // namespace

std::vector<GitLink> gitLinks(const GitGraphData& g) {
    return linksOf(g, Grid(g));
}

namespace {

// Branch names beside the lanes' column 0: left of it across, over (or under, upward) it down.
void drawBranchNames(QPainter& p, const GitGraphData& g, const Grid& grid, const Appearance& a) {
    const QFont font = diagramFont(10, FontWeight::semibold);
    constexpr double step = GitGraphGeometry::laneStep;
    // Down the page neighbours are one lane step apart; when a name is wider, the names take turns
    // between two rows, each then as wide as two steps.
    bool twoRows = false;
    for (const GitBranchLane& b : g.branches) twoRows = twoRows || lineWidth(b.name, font) + 1 > step - 4;
    for (const GitBranchLane& b : g.branches) {
        QPointF origin = grid.at(0, b.lane);
        QColor color = gitBranchNameColor(b.lane, a);
        double w = lineWidth(b.name, font) + 1;
        if (grid.isVertical()) {
            const int row = twoRows ? int(((b.lane % 2) + 2) % 2) : 0;
            w = std::min(w, (twoRows ? 2 * step : step) - 4);
            const double offset = 18 + 16 * row;
            const double cy = grid.isUpward() ? origin.y() + offset : origin.y() - offset;
            drawTextLine(p, QRectF(origin.x() - w / 2, cy - 8, w, 16), b.name, font, color, Qt::AlignHCenter);
        } else {
            // Left of the lane's first commit, inside the margin the layout leaves: a long name
            // takes up to three lines, which stay within the lane's step.
            const double left = 4,
                         room = std::max(0.0, origin.x() - GitGraphGeometry::commitRadius - 7 - left);
            const QStringList lines = gitBranchNameLines(b.name, font, room, 3);
            const double lineHeight = 12;
            double top = origin.y() - lineHeight * static_cast<double>(lines.size()) / 2;
            for (const QString& line : lines) {
                drawLine(p, QRectF(left, top, room, lineHeight), line.toStdString(), font, color,
                         Qt::AlignHCenter | Qt::AlignVCenter);
                top += lineHeight;
            }
        }
    }
}

// Tag pills over their commits. Across the page a pill that would run into the one before it on
// its lane moves under its commit; down the page a pill stays clear of the neighbouring lanes.
// Returns the commits whose pill went under them.
std::vector<bool> drawTags(QPainter& p, const GitGraphData& g, const Grid& grid, const Appearance& a) {
    const QFont font = diagramFont(9, FontWeight::medium);
    std::unordered_map<int64_t, double> rowEnds; // by lane: right end of the last pill over it
    std::vector<bool> under(g.commits.size(), false);
    for (size_t k = 0; k < g.commits.size(); ++k) {
        const GitCommitNode& c = g.commits[k];
        if (!c.tag || c.tag->empty()) continue;
        QPointF at = grid.at(c);
        const double w = lineWidth(*c.tag, font) + 1; // whole, however long
        // Over the dot, but never past the left edge.
        QRectF pill(std::max(2.0, at.x() - w / 2 - 4), at.y() - 17 - 7, w + 8, 14);
        if (!g.isVertical) {
            const int64_t lane = grid.lane(c.branch);
            auto end = rowEnds.find(lane);
            if (end != rowEnds.end() && pill.left() < end->second + 2) {
                pill.translate(0, 34);
                under[k] = true;
            } else
                rowEnds[lane] = pill.right();
        } else {
            // Down the page the branch names stand over the lanes: a pill goes right of its dot.
            pill.moveTo(at.x() + GitGraphGeometry::commitRadius + 4, at.y() - 7);
        }
        QPainterPath path;
        path.addRoundedRect(pill, 3, 3);
        // Opaque underneath, so links behind a pill never run through its text.
        p.fillPath(path, a.windowBackground);
        p.fillPath(path, withAlpha(a.yellow, 0.35));
        p.strokePath(path, linePen(withAlpha(a.yellow, 0.6), 0.5));
        drawTextLine(p, pill.adjusted(4, 0, -4, 0), *c.tag, font, a.primary, Qt::AlignHCenter);
    }
    return under;
}

// Each written commit id whole, in small grey type: aslant down the page from under its dot
// (under its tag pill when that went under), or level under it; down the page left of its dot,
// right of it where the margin is too narrow. A level id wider than its column sits on a plate.
void drawCommitIDs(QPainter& p, const GitGraphData& g, const Grid& grid, const Appearance& a,
                   const std::vector<bool>& tagUnder) {
    const QFont font = diagramFont(9);
    constexpr double r = GitGraphGeometry::commitRadius;
    for (size_t k = 0; k < g.commits.size(); ++k) {
        const GitCommitNode& c = g.commits[k];
        if (!c.hasWrittenID || c.id.empty()) continue;
        const QPointF at = grid.at(c);
        const double w = lineWidth(c.id, font) + 2;
        const double start = tagUnder[k] ? GitGraphGeometry::idGapUnderTag : GitGraphGeometry::idGap;
        if (g.rotatesCommitLabels && !grid.isVertical()) {
            p.save();
            p.translate(at.x(), at.y() + start);
            p.rotate(45);
            constexpr double h = GitGraphGeometry::aslantLineHeight;
            drawTextLine(p, QRectF(0, -h / 2, w, h), c.id, font, a.secondary, Qt::AlignLeft);
            p.restore();
        } else if (grid.isVertical()) {
            const bool leftRoom = at.x() - r - 4 - w >= 2;
            const QRectF box(leftRoom ? at.x() - r - 4 - w : at.x() + r + 4, at.y() - 7, w, 14);
            drawTextLine(p, box, c.id, font, a.secondary, leftRoom ? Qt::AlignRight : Qt::AlignLeft);
        } else {
            const QRectF box(at.x() - w / 2, at.y() + start, w, 12);
            if (w > GitGraphGeometry::commitStep - 8) {
                QPainterPath plate;
                plate.addRoundedRect(box.adjusted(-2, 0, 2, 0), 3, 3);
                p.fillPath(plate, withAlpha(a.windowBackground, 0.85));
            }
            drawTextLine(p, box, c.id, font, a.secondary, Qt::AlignHCenter);
        }
    }
}

} // namespace

void drawGitGraphView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.gitGraph) return;
    const GitGraphData& g = *laid.gitGraph;
    const Appearance& a = env.a;
    const Grid grid(g);

    // Each branch's lane, faint, from the first column to the last.
    int64_t lastColumn = 0;
    for (const GitCommitNode& c : g.commits) lastColumn = std::max(lastColumn, c.column);
    if (lastColumn > 0)
        for (const GitBranchLane& b : g.branches) {
            p.setPen(
                linePen(withAlpha(gitLaneColor(b.lane, a), 0.25), 1, Qt::FlatCap, Qt::MiterJoin, {3, 3}));
            p.drawLine(grid.at(0, b.lane), grid.at(lastColumn, b.lane));
        }

    for (const GitLink& link : linksOf(g, grid)) {
        p.setPen(linePen(withAlpha(gitLaneColor(link.lane, a), 0.8), 2, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(link.path);
    }

    constexpr double r = GitGraphGeometry::commitRadius;
    for (const GitCommitNode& c : g.commits) {
        QPointF at = grid.at(c);
        QColor color = gitLaneColor(grid.lane(c.branch), a);
        QRectF dot(at.x() - r, at.y() - r, 2 * r, 2 * r);
        if (c.isMerge) {
            p.setPen(linePen(color, 2.5));
            p.setBrush(a.windowBackground);
            p.drawEllipse(dot);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(dot.adjusted(0.55 * r, 0.55 * r, -0.55 * r, -0.55 * r));
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // A highlighted commit is a square.
        if (c.type == GitCommitType::highlight)
            p.drawRect(dot);
        else
            p.drawEllipse(dot);
        p.setBrush(Qt::NoBrush);
        switch (c.type) {
        case GitCommitType::normal:
            p.setPen(linePen(withAlpha(Qt::white, 0.85), 1.5));
            p.drawEllipse(dot);
            break;
        case GitCommitType::highlight:
            p.setPen(linePen(color, 2.5));
            p.drawRect(dot.adjusted(-2, -2, 2, 2));
            break;
        case GitCommitType::reverse: {
            double k = 0.7 * r;
            p.setPen(linePen(Qt::white, 1.6, Qt::RoundCap));
            p.drawLine(at + QPointF(-k, -k), at + QPointF(k, k));
            p.drawLine(at + QPointF(k, -k), at + QPointF(-k, k));
            break;
        }
        }
    }

    if (!g.hidesBranches) drawBranchNames(p, g, grid, a);
    const std::vector<bool> tagUnder = drawTags(p, g, grid, a);
    if (!g.hidesCommitLabels) drawCommitIDs(p, g, grid, a, tagUnder);
}

} // namespace tarlo
