#pragma once
// Where each hint badge of a laid-out diagram sits: one list, read by the live badges over a card
// and by the still glyphs of drawn images, so both put a badge in the same place.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Node.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace tarlo {

struct Appearance;

struct HintSpot {
    enum class Element { group, node, memberRow, edge, fragment, quadrantPoint, journeyStep, timelinePeriod };
    Element element = Element::node;
    std::string id; // the element's laid-out id; a member row: its node's id
    int row = -1;   // a member row's index
    Hint hint;
    Point centre; // in the diagram's own space
    bool compact = false;
    bool hidden = false; // the element is its own marker: the badge reacts but draws nothing
};

// Dropped edge labels keep their offset until the next layout, by laid-out edge id.
using EdgeLabelOffsets = std::map<std::string, Size>;

// An edge's badge anchor: the middle point of a path without a label point, the label point when
// the label has no text, else the top-right corner of the chip where it is shown; none for an
// empty path.
std::optional<Point> edgeHintAnchor(const LaidOutEdge& edge, Size offset = {});

// Every badge of laid, in drawing order (groups, nodes, member rows, edges, fragments, then the
// kind views' points, steps and periods).
std::vector<HintSpot> hintSpots(const LaidOutDiagram& laid, const EdgeLabelOffsets& offsets = {});

// The still glyphs of laid's badges (hidden ones draw nothing).
void drawHintGlyphs(QPainter& painter, const LaidOutDiagram& laid, const Appearance& appearance);

} // namespace tarlo
