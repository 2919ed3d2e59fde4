/*
 * Maps the sankey structs to JSON through one key table each, the links being coded one by one
 * with the pair made for a single link.
 */
#include "engine/model/Sankey.h"

namespace tarlo {

namespace {

constexpr auto kSankeyLink =
    jsonRecord<SankeyLink>("SankeyLink", //
                           jsonField("source", &SankeyLink::source), jsonField("target", &SankeyLink::target),
                           jsonField("value", &SankeyLink::value));

// linkColor is a plain string, so a keyword such as "gradient" and a colour share one key and the
// table does not tell them apart.
constexpr auto kSankeyData = jsonRecord<SankeyData>("SankeyData", //
                                                    jsonField("links", &SankeyData::links),
                                                    jsonField("linkColor", &SankeyData::linkColor),
                                                    jsonField("showValues", &SankeyData::showValues));

} // namespace

TARLO_JSON_CODING(SankeyLink, kSankeyLink)
TARLO_JSON_CODING(SankeyData, kSankeyData)

} // namespace tarlo
