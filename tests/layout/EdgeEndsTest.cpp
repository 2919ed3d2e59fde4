// Where edges meet their nodes: edges sharing a node leave it in the order they go, so two of
// them never cross, not even beside the node they share.
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/FlowchartParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

double orientation(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool properlyCross(Point a, Point b, Point c, Point d) {
    return orientation(a, b, c) * orientation(a, b, d) < 0 && orientation(c, d, a) * orientation(c, d, b) < 0;
}

std::vector<Point> samples(const LaidOutEdge& e) {
    std::vector<Point> out;
    for (int k = 0; k <= 96; ++k) out.push_back(LayoutMetrics::point(e.path, k / 96.0));
    return out;
}

bool curvesCross(const std::vector<Point>& a, const std::vector<Point>& b) {
    for (size_t i = 0; i + 1 < a.size(); ++i)
        for (size_t j = 0; j + 1 < b.size(); ++j)
            if (properlyCross(a[i], a[i + 1], b[j], b[j + 1])) return true;
    return false;
}

struct EndsCase {
    const char* name;
    const char* edges; // "a b; c d" for a --> b, c --> d
};

// Graphs whose edges out of or into one node used to leave it in the wrong order, or with a
// hook where the node's end was moved along its side.
const EndsCase cases[] = {
    {"ends spread on both sides",
     "1 2; 5 2; 4 7; 2 3; 8 3; 5 7; 8 10; 1 9; 7 3; 4 5; 4 1; 5 8; 6 7; 6 5; 7 10"},
    {"long edges into one node",
     "7 2; 2 6; 3 9; 4 7; 2 8; 4 5; 10 9; 3 8; 10 8; 5 8; 10 7; 4 2; 5 3; 5 2; 10 5"},
    {"two long edges out of one node",
     "9 1; 5 1; 10 2; 6 2; 9 4; 2 4; 7 1; 10 7; 7 9; 6 7; 2 1; 3 9; 5 2; 10 3; 9 8"},
};

} // namespace

TEST(EdgeEnds, EdgesSharingANodeDoNotCross) {
    const HeuristicTextMeasurer measurer;
    for (const EndsCase& c : cases)
        for (Direction direction : {Direction::topToBottom, Direction::leftToRight}) {
            Diagram d = graphDiagram(direction);
            std::istringstream in(c.edges);
            std::string from, to;
            while (in >> from >> to) {
                if (!to.empty() && to.back() == ';') to.pop_back();
                for (const std::string& id : {"n" + from, "n" + to})
                    if (std::none_of(d.nodes.begin(), d.nodes.end(),
                                     [&](const Node& n) { return n.id == id; }))
                        d.nodes.push_back(node(id));
                addEdge(d, "n" + from, "n" + to);
            }
            LaidOutDiagram laid = LayeredLayout::layout(d, {.config = LayoutConfig{}, .measurer = measurer});
            SCOPED_TRACE(std::string(c.name) + (direction == Direction::leftToRight ? ", LR" : ", TB"));
            for (size_t i = 0; i < laid.edges.size(); ++i)
                for (size_t j = i + 1; j < laid.edges.size(); ++j) {
                    const Edge &a = laid.edges[i].edge, &b = laid.edges[j].edge;
                    int shared = (a.from == b.from) + (a.from == b.to) + (a.to == b.from) + (a.to == b.to);
                    if (shared != 1) continue;
                    EXPECT_FALSE(curvesCross(samples(laid.edges[i]), samples(laid.edges[j])))
                        << a.from << "->" << a.to << " and " << b.from << "->" << b.to;
                }
        }
}

// An edge routed around a node it would cross does not end where another edge meets its node:
// into a diamond's corner that an edge already leaves by, it would run along that edge and lay
// its arrowhead on it.
TEST(EdgeEnds, ARoutedEdgeMeetsItsNodeWhereNoOtherEdgeDoes) {
    const LaidOutDiagram laid = lay(FlowchartParser::parse(
        sourceLines("flowchart LR\n  A[Start] --> B{Is it?}\n  B -->|Yes| C[OK]\n  C --> D[Rethink]\n"
                    "  D --> B\n  B ---->|No| E[End]")));
    for (size_t i = 0; i < laid.edges.size(); ++i)
        for (size_t j = i + 1; j < laid.edges.size(); ++j) {
            const LaidOutEdge &a = laid.edges[i], &b = laid.edges[j];
            for (auto [aHead, aEnd] : {std::pair{false, a.path.front()}, std::pair{true, a.path.back()}})
                for (auto [bHead, bEnd] :
                     {std::pair{false, b.path.front()}, std::pair{true, b.path.back()}}) {
                    if ((aHead ? a.edge.to : a.edge.from) != (bHead ? b.edge.to : b.edge.from)) continue;
                    EXPECT_GT(std::abs(aEnd.x - bEnd.x) + std::abs(aEnd.y - bEnd.y), 4)
                        << a.edge.id << " and " << b.edge.id;
                }
        }
}
