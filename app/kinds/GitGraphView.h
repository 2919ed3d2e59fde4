#pragma once
// A git graph: commits on one lane per branch, links to their parents, branch names and tags,
// on the fixed grid of the git graph layout.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QStringList>

#include <string_view>
#include <vector>

class QPainter;

namespace tarlo {

// The colour of lane l: blue, green, orange, purple, pink, teal, repeating (negatives too).
QColor gitLaneColor(int64_t lane, const Appearance& appearance);
// A branch name's colour: its lane's hue, moved toward the text colour until it reads at 4.5:1 on
// the page colour and on a card's window colour.
QColor gitBranchNameColor(int64_t lane, const Appearance& appearance);

// Where a commit sits: its column along the flow, its branch's lane across (lane 0 when the
// branch has none).
QPointF gitCommitPosition(const GitGraphData& graph, const GitCommitNode& commit);

// The two control points of the link from parent to child; none when the link is straight.
std::optional<std::pair<QPointF, QPointF>> gitLinkControls(QPointF parent, QPointF child, bool isVertical);

// One drawn link: its child's lane, which colours it, and its path from parent to child, which
// passes over no other commit's dot where a way round is found.
struct GitLink {
    int64_t lane = 0;
    QPainterPath path;
};
// The links of the graph, child by child in commit order, each child's parents in order.
std::vector<GitLink> gitLinks(const GitGraphData& graph);

// A branch name broken into at most maxLines lines no wider than width, after its separators
// ("/", "-", "_", "."); the last line takes what is left, and a piece too wide for any line
// stands alone (it is cut when drawn).
QStringList gitBranchNameLines(std::string_view name, const QFont& font, double width, int maxLines);

void drawGitGraphView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
