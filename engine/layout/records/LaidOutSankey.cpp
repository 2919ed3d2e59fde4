/*
 * Couples the placed sankey records to their JSON form: a constexpr table for each record pairs
 * keys with member pointers, and the macro lines apply the tables.
 */
#include "engine/layout/records/LaidOutSankey.h"

namespace tarlo {

namespace {

constexpr auto kLaidOutSankeyNode = jsonRecord<LaidOutSankeyNode>(
    "sankey node", //
    jsonField("id", &LaidOutSankeyNode::id), jsonField("value", &LaidOutSankeyNode::value),
    jsonField("frame", &LaidOutSankeyNode::frame), jsonField("colorIndex", &LaidOutSankeyNode::colorIndex),
    jsonField("labelAt", &LaidOutSankeyNode::labelAt));

// source and target are stored as plain positions, so reordering nodes without rewriting them
// makes links join other bars: with nodes A, B, C, a link from 0 to 2 runs from A to C.
constexpr auto kLaidOutSankeyLink = jsonRecord<LaidOutSankeyLink>(
    "sankey link", //
    jsonField("source", &LaidOutSankeyLink::source), jsonField("target", &LaidOutSankeyLink::target),
    jsonField("value", &LaidOutSankeyLink::value), jsonField("from", &LaidOutSankeyLink::from),
    jsonField("to", &LaidOutSankeyLink::to), jsonField("width", &LaidOutSankeyLink::width),
    jsonField("via", &LaidOutSankeyLink::via));

constexpr auto kLaidOutSankey = jsonRecord<LaidOutSankey>(
    "laid-out sankey", //
    jsonField("nodes", &LaidOutSankey::nodes), jsonField("links", &LaidOutSankey::links),
    jsonField("linkColor", &LaidOutSankey::linkColor), jsonField("showValues", &LaidOutSankey::showValues));

} // namespace

TARLO_JSON_CODING(LaidOutSankeyNode, kLaidOutSankeyNode)
TARLO_JSON_CODING(LaidOutSankeyLink, kLaidOutSankeyLink)
TARLO_JSON_CODING(LaidOutSankey, kLaidOutSankey)

bool drawsAnything(const LaidOutSankey& v) {
    // Links need no test of their own, since they only index into nodes.
    return !v.nodes.empty();
}

} // namespace tarlo
