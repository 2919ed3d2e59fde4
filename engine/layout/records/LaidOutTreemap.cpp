/*
 * Maps treemap tiles and the list that holds them to and from JSON through member tables, and
 * tells whether there is a tile to draw.
 */
#include "engine/layout/records/LaidOutTreemap.h"

namespace tarlo {

namespace {

constexpr auto kLaidOutTreemapNode = jsonRecord<LaidOutTreemapNode>(
    "treemap tile", //
    jsonField("id", &LaidOutTreemapNode::id), jsonField("label", &LaidOutTreemapNode::label),
    jsonField("value", &LaidOutTreemapNode::value), jsonField("frame", &LaidOutTreemapNode::frame),
    jsonField("depth", &LaidOutTreemapNode::depth), jsonField("isLeaf", &LaidOutTreemapNode::isLeaf),
    jsonField("colorIndex", &LaidOutTreemapNode::colorIndex),
    jsonField("headerHeight", &LaidOutTreemapNode::headerHeight),
    jsonField("style", &LaidOutTreemapNode::style), jsonField("valueText", &LaidOutTreemapNode::valueText));

// The list is flat, with no parent ids or child lists, so nesting rests on order and depth: depths
// 1, 2, 2, 1 put the two middle tiles under the first. Sorting the nodes would lose that.
constexpr auto kLaidOutTreemap = jsonRecord<LaidOutTreemap>("laid-out treemap", //
                                                            jsonField("nodes", &LaidOutTreemap::nodes));

} // namespace

TARLO_JSON_CODING(LaidOutTreemapNode, kLaidOutTreemapNode)
TARLO_JSON_CODING(LaidOutTreemap, kLaidOutTreemap)

bool drawsAnything(const LaidOutTreemap& v) {
    return !v.nodes.empty();
}

} // namespace tarlo
