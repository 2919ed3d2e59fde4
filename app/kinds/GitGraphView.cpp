#include "app/kinds/GitGraphView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "engine/layout/ChartLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <unordered_map>

namespace tarlo {

namespace {

int64_t laneOf(const GitGraphData& g, const std::string& branch) {
    for (const GitBranchLane& b : g.branches)
        if (b.name == branch) return b.lane; // the first of duplicate names wins
    return 0;
}

QPointF grid(int64_t column, int64_t lane, bool vertical) {
    Point p = GitGraphGeometry::commitPoint(column, lane, vertical);
    return {p.x, p.y};
}

} // namespace

QColor gitLaneColor(int64_t lane, const Appearance& a) {
    const std::array<QColor, 6> palette{a.blue, a.green, a.orange, a.purple, a.pink, a.teal};
    return palette[static_cast<size_t>(((lane % 6) + 6) % 6)];
}

QPointF gitCommitPosition(const GitGraphData& g, const GitCommitNode& c) {
    return grid(c.column, laneOf(g, c.branch), g.isVertical);
}

std::optional<std::pair<QPointF, QPointF>> gitLinkControls(QPointF from, QPointF to, bool vertical) {
    if (std::abs(from.y() - to.y()) < 0.5 || std::abs(from.x() - to.x()) < 0.5) return std::nullopt;
    QPointF mid = (from + to) / 2;
    if (vertical) return std::pair{QPointF(from.x(), mid.y()), QPointF(to.x(), mid.y())};
    return std::pair{QPointF(mid.x(), from.y()), QPointF(mid.x(), to.y())};
}

void drawGitGraphView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.gitGraph) return;
    const GitGraphData& g = *laid.gitGraph;
    const Appearance& a = env.a;
    std::unordered_map<std::string, const GitCommitNode*> byID;
    for (const GitCommitNode& c : g.commits) byID.emplace(c.id, &c);

    for (const GitCommitNode& c : g.commits) {
        QPointF to = gitCommitPosition(g, c);
        p.setPen(
            linePen(withAlpha(gitLaneColor(laneOf(g, c.branch), a), 0.8), 2, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (const std::string& parent : c.parents) {
            auto it = byID.find(parent);
            if (it == byID.end()) continue;
            QPointF from = gitCommitPosition(g, *it->second);
            QPainterPath path(from);
            if (auto controls = gitLinkControls(from, to, g.isVertical))
                path.cubicTo(controls->first, controls->second, to);
            else
                path.lineTo(to);
            p.drawPath(path);
        }
    }

    constexpr double r = GitGraphGeometry::commitRadius;
    for (const GitCommitNode& c : g.commits) {
        QPointF at = gitCommitPosition(g, c);
        QColor color = gitLaneColor(laneOf(g, c.branch), a);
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
        p.drawEllipse(dot);
        p.setBrush(Qt::NoBrush);
        switch (c.type) {
        case GitCommitType::normal:
            p.setPen(linePen(withAlpha(Qt::white, 0.85), 1.5));
            p.drawEllipse(dot);
            break;
        case GitCommitType::highlight:
            p.setPen(linePen(color, 2.5));
            p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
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

    QFont branchFont = diagramFont(10, FontWeight::semibold);
    for (const GitBranchLane& b : g.branches) {
        QPointF origin = grid(0, b.lane, g.isVertical);
        QColor color = gitLaneColor(b.lane, a);
        double w = lineWidth(b.name, branchFont) + 1;
        if (g.isVertical) {
            // Over its lane, at most one lane step wide so neighbours never touch.
            w = std::min(w, GitGraphGeometry::laneStep - 4);
            drawTextLine(p, QRectF(origin.x() - w / 2, std::max(8.0, origin.y() - 18) - 8, w, 16), b.name,
                         branchFont, color, Qt::AlignHCenter);
        } else {
            // Left of the lane's first commit, inside the margin the layout leaves.
            w = std::min(w, 2 * std::max(4.0, origin.x() - 40) - 4);
            double cx = std::max(4.0, origin.x() - 40);
            drawTextLine(p, QRectF(cx - w / 2, origin.y() - 8, w, 16), b.name, branchFont, color,
                         Qt::AlignHCenter);
        }
    }

    QFont tagFont = diagramFont(9, FontWeight::medium);
    for (const GitCommitNode& c : g.commits) {
        if (!c.tag || c.tag->empty()) continue;
        QPointF at = gitCommitPosition(g, c);
        double w = std::min(lineWidth(*c.tag, tagFont) + 1, GitGraphGeometry::commitStep * 2 - 12);
        QRectF pill(at.x() - w / 2 - 4, at.y() - 17 - 7, w + 8, 14);
        QPainterPath path;
        path.addRoundedRect(pill, 3, 3);
        p.fillPath(path, withAlpha(a.yellow, 0.35));
        p.strokePath(path, linePen(withAlpha(a.yellow, 0.6), 0.5));
        drawTextLine(p, pill.adjusted(4, 0, -4, 0), *c.tag, tagFont, a.primary, Qt::AlignHCenter);
    }
}

} // namespace tarlo
