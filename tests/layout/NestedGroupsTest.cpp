// Groups inside groups: every frame lies inside its parent's, siblings stand apart, every node
// lies in exactly its own groups' frames, and edges keep off foreign nodes.
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GraphParser.h"
#include "engine/text/Text.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

// Random groups up to three deep, each under an earlier one or at the top; nodes spread over
// the groups and the top level; a random DAG of edges, some naming a group.
Diagram randomNested(std::mt19937& rng, int n, Direction direction) {
    // The caller's rng is the only source of chance here and the direction takes no part in the
    // draws, so one seed gives the same groups, nodes and edges whichever way the diagram flows.
    Diagram d = graphDiagram(direction);
    int groupCount = 2 + static_cast<int>(rng() % 5);
    std::vector<int> depth;
    for (int g = 0; g < groupCount; ++g) {
        Group group = Group::make("g" + std::to_string(g));
        // The draw runs from -1, meaning no parent, to g - 1. A parent therefore comes earlier in
        // d.groups than its children, which rules out cycles and makes depth[parent] valid. Group
        // 0 can only draw -1.
        int parent = static_cast<int>(rng() % static_cast<unsigned>(g + 1)) - 1;
        // A parent at depth 2 is refused and the group stays at the top, so depths are 0, 1 or 2.
        // For example, g3 drawing a depth 2 parent becomes a top-level group of depth 0.
        if (parent >= 0 && depth[parent] < 2) group.parent = d.groups[parent].id;
        depth.push_back(group.parent ? depth[parent] + 1 : 0);
        if (g % 2 == 1) group.caption = "caption " + std::to_string(g);
        d.groups.push_back(group);
    }
    for (int i = 0; i < n; ++i) {
        // Two of the groupCount + 2 values name no group and leave the node at the top level: with
        // 4 groups, a third of the draws on average. A group may also end up with no nodes of its
        // own.
        int g = static_cast<int>(rng() % static_cast<unsigned>(groupCount + 2));
        std::optional<std::string> groupID;
        if (g < groupCount) groupID = d.groups[g].id;
        Node nd = node("n" + std::to_string(i), groupID);
        nd.label = std::string(1 + rng() % 14, 'x');
        // Membership is stored twice, as the node's groupID and in the group's nodeIDs, and both
        // must agree.
        if (groupID) d.groups[g].nodeIDs.push_back(nd.id);
        d.nodes.push_back(nd);
    }
    // Edges run from a lower-numbered node to a higher one, so no cycle can arise. Each node after
    // n0 gets up to two incoming edges, each kept two times in three, and both may start at the
    // same node.
    for (int i = 1; i < n; ++i)
        for (int k = 0; k < 2; ++k)
            if (rng() % 3 != 0) addEdge(d, "n" + std::to_string(rng() % i), "n" + std::to_string(i));
    // The last group may itself hold n0, so this edge can also run from a node to a group around
    // it.
    addEdge(d, "n0", d.groups.back().id);
    return d;
}

// The pointer refers into laid.groups, so laid must outlive it. An unknown id gives nullptr, which
// callers check before use.
const Rect* frameOf(const LaidOutDiagram& laid, const std::string& id) {
    for (const auto& g : laid.groups)
        if (g.id == id) return &g.frame;
    return nullptr;
}

// A positive margin asks for that much room on all four sides. With the default of 0, a rectangle
// touching the outer border still counts as inside.
bool insideWithin(const Rect& inner, const Rect& outer, double margin = 0) {
    return minX(inner) >= minX(outer) + margin && minY(inner) >= minY(outer) + margin &&
           maxX(inner) <= maxX(outer) - margin && maxY(inner) <= maxY(outer) - margin;
}

// The groups holding a node: its own and every one around it.
std::vector<std::string> groupsHolding(const Diagram& d, const Node& n) {
    // Top-level groups map to the empty string, which ends the walk below.
    std::map<std::string, std::string> parentOf;
    for (const auto& g : d.groups) parentOf.try_emplace(g.id, g.parent.value_or(""));
    std::vector<std::string> chain;
    // Climbs from the innermost group outward: a node in g2, whose parent is g0, gives {g2, g0}. A
    // node without a group gives an empty chain. The walk ends only if the parent links have no
    // cycle.
    for (std::string g = n.groupID.value_or(""); !g.empty(); g = parentOf[g]) chain.push_back(g);
    return chain;
}

// Checks the four rules in turn: child frame in parent frame, siblings apart, nodes in their own
// groups' frames only, edges clear of other nodes. A failed ASSERT leaves this helper but not the
// test that called it.
void expectNestingHolds(const Diagram& d, const LaidOutDiagram& laid) {
    const LayoutConfig config;
    for (const auto& g : laid.groups) {
        if (!g.group.parent) continue;
        const Rect* outer = frameOf(laid, *g.group.parent);
        ASSERT_NE(outer, nullptr) << g.id;
        // The padding is required on all four sides, less 0.01 so that rounding in the coordinates
        // doesn't fail the test.
        EXPECT_TRUE(insideWithin(g.frame, *outer, config.groupSidePad - 0.01))
            << g.id << " in " << *g.group.parent;
    }
    // Starting j after i compares each pair once. Two empty parents compare equal, so top-level
    // groups count as siblings as well.
    for (size_t i = 0; i < laid.groups.size(); ++i)
        for (size_t j = i + 1; j < laid.groups.size(); ++j)
            if (laid.groups[i].group.parent == laid.groups[j].group.parent) {
                EXPECT_FALSE(intersects(laid.groups[i].frame, laid.groups[j].frame))
                    << laid.groups[i].id << " and " << laid.groups[j].id;
            }
    for (const auto& n : laid.nodes) {
        // The chain comes from the input diagram rather than the layout result, so a node placed
        // in the wrong frame shows up as a mismatch.
        auto own = groupsHolding(d, n.node);
        for (const auto& g : laid.groups) {
            // A node in an inner group has to lie in the outer frames too, because its chain names
            // them all. Any other group's frame must not meet it.
            bool holds = std::find(own.begin(), own.end(), g.id) != own.end();
            if (holds) {
                EXPECT_TRUE(insideWithin(n.frame, g.frame)) << n.id << " in " << g.id;
            } else {
                EXPECT_FALSE(intersects(n.frame, g.frame)) << n.id << " meets " << g.id;
            }
        }
    }
    for (const auto& e : laid.edges) {
        if (e.edge.from == e.edge.to) continue;
        for (const auto& n : laid.nodes) {
            // Only the nodes at the edge's own ends are exempt. When an edge names a group, the
            // nodes inside that group still have to be clear of it.
            if (n.id == e.edge.from || n.id == e.edge.to) continue;
            // Tests 97 evenly spaced positions, from 0 to 1 in steps of 1/96. Each node is shrunk
            // by 2 first, so an edge that grazes a border passes. ASSERT stops at the first hit
            // instead of reporting every sample inside the same node.
            for (int k = 0; k <= 96; ++k)
                ASSERT_FALSE(contains(grown(n.frame, -2), LayoutMetrics::point(e.path, k / 96.0)))
                    << e.id << " through " << n.id;
        }
    }
}

TEST(NestedGroups, RandomNestingKeepsFramesInsideTheirParents) {
    for (Direction direction : {Direction::topToBottom, Direction::leftToRight})
        for (int n : {8, 20, 40})
            for (unsigned seed = 1; seed <= 8; ++seed) {
                // Both directions build the same generator for a given n and seed, so each random
                // graph is laid out in both flows. Seed 1 with n = 8 gives 7927, for instance. The
                // loops cover 2 x 3 x 8 = 48 layouts.
                std::mt19937 rng(seed * 7919 + static_cast<unsigned>(n));
                Diagram d = randomNested(rng, n, direction);
                SCOPED_TRACE((direction == Direction::leftToRight ? "LR n " : "TB n ") + std::to_string(n) +
                             " seed " + std::to_string(seed));
                expectNestingHolds(d, lay(d));
            }
}

TEST(NestedGroups, ParsedDocumentsNestTheirFrames) {
    struct Case {
        const char* name;
        bool state;
        const char* text;
        std::vector<std::pair<std::string, std::string>> nested; // inner group, outer group
    };
    const Case cases[] = {
        {"subgraph in subgraph",
         false,
         "flowchart TB\nsubgraph outer [Outer]\na --> b\nsubgraph inner [Inner]\nc --> d\nend\nend\nb --> c",
         {{"inner", "outer"}}},
        {"left to right",
         false,
         "flowchart LR\nsubgraph outer\na --> b\nsubgraph inner\nc --> d\nend\nend\nb --> c\nx --> a",
         {{"inner", "outer"}}},
        {"outer holds only groups",
         false,
         "flowchart TB\nsubgraph outer\nsubgraph one\na\nend\nsubgraph two\nb\nend\nend\na --> b\nx --> "
         "outer",
         {{"one", "outer"}, {"two", "outer"}}},
        {"composite in composite",
         true,
         "stateDiagram-v2\n[*] --> A\nstate A {\nstate B {\nx --> y\n}\n[*] --> B\n}\nA --> [*]",
         {{"B", "A"}}},
        {"concurrent regions",
         true,
         "stateDiagram-v2\n[*] --> A\nstate A {\n[*] --> x\nx --> y : go\n--\n[*] --> z\nz --> [*]\n}\nA --> "
         "[*]",
         {{"A region 1", "A"}, {"A region 2", "A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = sourceLines(c.text);
        // The flag picks the parser, and both give a Diagram that takes the same path from here
        // on.
        Diagram d = c.state ? GraphParser::parse(lines, DiagramKind::state) : FlowchartParser::parse(lines);
        auto laid = lay(d);
        // The expected pairs are checked by name because expectNestingHolds relies on the parents
        // the parser set: a parser that dropped the nesting would leave it nothing to compare.
        for (const auto& [inner, outer] : c.nested) {
            const Rect *in = frameOf(laid, inner), *out = frameOf(laid, outer);
            ASSERT_TRUE(in && out);
            EXPECT_TRUE(insideWithin(*in, *out, LayoutConfig{}.groupSidePad - 0.01));
        }
        expectNestingHolds(d, laid);
    }
}

// The regions of a composite share its width (or height) across the flow, not layers along it,
// even where a transition crosses from one region to another.
TEST(NestedGroups, ConcurrentRegionsStandSideBySide) {
    struct Case {
        const char* name;
        // True when the regions lie one above the other, as in a left-to-right flow; false when
        // they lie left and right of each other.
        bool stacked;
        const char* body;
    };
    const Case cases[] = {
        {"top to bottom", false, "state A {\n[*] --> x\nx --> y\n--\n[*] --> z\n}"},
        {"left to right", true, "direction LR\nstate A {\n[*] --> x\nx --> y\n--\n[*] --> z\n}"},
        {"a transition across", false, "state A {\n[*] --> x\n--\n[*] --> z\nz --> x\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d =
            GraphParser::parse(sourceLines(std::string("stateDiagram-v2\n") + c.body), DiagramKind::state);
        auto laid = lay(d);
        const Rect *one = frameOf(laid, "A region 1"), *two = frameOf(laid, "A region 2");
        ASSERT_TRUE(one && two);
        if (c.stacked) {
            // The strict comparison also fixes the order, with region 1 above region 2. The next
            // check asks that their horizontal spans overlap, so a diagonal arrangement fails.
            EXPECT_LT(maxY(*one), minY(*two));
            EXPECT_TRUE(minX(*one) < maxX(*two) && minX(*two) < maxX(*one));
        } else {
            // The same two checks with the axes swapped: region 1 lies wholly to the left and the
            // vertical spans overlap.
            EXPECT_LT(maxX(*one), minX(*two));
            EXPECT_TRUE(minY(*one) < maxY(*two) && minY(*two) < maxY(*one));
        }
        expectNestingHolds(d, laid);
    }
}

// Every label of an edge whose two ends lie in a group (a node inside it, or a group inside it)
// lies inside that group's frame.
void expectInnerLabelsInside(const Diagram& d, const LaidOutDiagram& laid) {
    // Nodes at the top level are left out of the map. An edge end missing from it is then looked
    // up as a group id.
    std::map<std::string, std::string> groupOfNode;
    for (const auto& n : d.nodes)
        if (n.groupID) groupOfNode[n.id] = *n.groupID;
    const GroupTree tree(d.groups);
    // A node end counts through its own group, which may be nested anywhere below the group asked
    // about. A group end must differ from that group, since an edge ending on a group's own border
    // isn't inside it.
    auto lies = [&](const std::string& end, const std::string& group) {
        auto node = groupOfNode.find(end);
        if (node != groupOfNode.end()) return tree.within(node->second, group);
        return end != group && tree.within(end, group);
    };
    for (const auto& e : laid.edges) {
        // Edges without a placed label have nothing to check, and self-loops are left out.
        if (!e.labelPoint || !e.labelSize || e.edge.from == e.edge.to) continue;
        const Rect label = centeredRect(*e.labelPoint, *e.labelSize);
        // Every group holding both ends is checked, not just the innermost, so a label between two
        // nodes of a nested group must lie in the outer frame as well.
        for (const auto& g : laid.groups)
            if (lies(e.edge.from, g.id) && lies(e.edge.to, g.id)) {
                EXPECT_TRUE(insideWithin(label, g.frame)) << e.id << " label outside " << g.id;
            }
    }
}

TEST(NestedGroups, InnerEdgeLabelsStayInsideTheirGroups) {
    // These texts put long or wrapping labels on edges there and back inside groups, and cover
    // flows from right to left and bottom to top, which the random diagrams below don't use.
    const char* documents[] = {
        "stateDiagram-v2\n[*] --> Active\nstate Active {\n[*] --> Off\nOff --> On : EvNumLockPressed\n"
        "On --> Off : EvNumLockPressed\n--\n[*] --> Caps\nCaps --> Lock : EvCapsLockPressed\n"
        "Lock --> Caps : EvCapsLockPressed\n}",
        "stateDiagram-v2\ndirection LR\nstate Busy {\nstate Inner {\na --> b : a rather long transition "
        "name\n"
        "b --> a : and back again\n}\nx --> Inner : enter\nInner --> x : leave the inner state\n}\nBusy --> "
        "Done : finished",
        "flowchart RL\nsubgraph one [One]\np -->|first label| q\nq -->|second label| p\nq -->|third| "
        "r\nend\ns --> one",
        "flowchart BT\nsubgraph outer\nsubgraph inner\nc -- a label that wraps onto more lines than one --> "
        "d\n"
        "d -- back --> c\nend\nx -- long enough to stick out --> inner\nend",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        auto lines = sourceLines(text);
        Diagram d = startsWith(text, "state") ? GraphParser::parse(lines, DiagramKind::state)
                                              : FlowchartParser::parse(lines);
        expectInnerLabelsInside(d, lay(d));
    }
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        Diagram d = randomNested(rng, 16, seed % 2 ? Direction::topToBottom : Direction::leftToRight);
        // About half the edges get a label of 3 to 22 characters. The draws continue the generator
        // that built the diagram, so a seed still fixes the whole case.
        for (auto& e : d.edges)
            if (rng() % 2 == 0) e.label = std::string(3 + rng() % 20, 'w');
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectInnerLabelsInside(d, lay(d));
    }
}

// Accepts a point in the band from 1 outside the border to 1 inside it, which leaves room for
// small offsets at the edge's end.
bool onBorderOf(const Rect& r, Point p) {
    return contains(grown(r, 1), p) && !contains(grown(r, -1), p);
}

// An edge naming a nested group ends on that group's frame, not on its parent's.
TEST(NestedGroups, EdgeNamingANestedGroupEndsOnItsFrame) {
    for (const char* header : {"flowchart TB", "flowchart LR"}) {
        SCOPED_TRACE(header);
        Diagram d = FlowchartParser::parse(sourceLines(
            std::string(header) + "\nsubgraph outer\na\nsubgraph inner\nc --> d\nend\nend\nx --> inner"));
        auto laid = lay(d);
        const Rect* inner = frameOf(laid, "inner");
        ASSERT_NE(inner, nullptr);
        // The path runs from source to target, so its last point is where the edge meets the inner
        // frame. The edge is found by its target id, and the ASSERT keeps the end iterator from
        // being dereferenced.
        auto into =
            std::find_if(laid.edges.begin(), laid.edges.end(), [](auto& e) { return e.edge.to == "inner"; });
        ASSERT_NE(into, laid.edges.end());
        EXPECT_TRUE(onBorderOf(*inner, into->path.back()));
        expectNestingHolds(d, laid);
    }
}

// Twenty subgraphs deep: parsed, laid out and framed one inside the next.
TEST(NestedGroups, DeepNestingIsDrawnWhole) {
    std::string text = "flowchart TB\n";
    // Each subgraph opens before the previous one closes, so s19 sits inside all the others and
    // each level holds its own pair of nodes.
    for (int k = 0; k < 20; ++k)
        text += "subgraph s" + std::to_string(k) + "\nn" + std::to_string(k) + " --> m" + std::to_string(k) +
                "\n";
    for (int k = 0; k < 20; ++k) text += "end\n";
    // Joins a node of the innermost group to one of the outermost, so the edge has to leave 19
    // nested frames.
    text += "m19 --> n0\n";
    Diagram d = FlowchartParser::parse(sourceLines(text));
    auto laid = lay(d);
    // The count must hold before the loop indexes the first 20 groups.
    ASSERT_EQ(laid.groups.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(laid.groups[k].id, "s" + std::to_string(k)); // outermost first
    expectNestingHolds(d, laid);
}

} // namespace
