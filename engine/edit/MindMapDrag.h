#pragma once
// The geometry of dragging a node on a drawn mind map: where it would go, whether that moves
// anything, how its neighbours make room in the preview, and which top-level branches must be
// pinned to a side so the redrawn map keeps them where they were. Reads the layout on screen;
// only sidePins lays out again, once per drop.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/edit/MindMapEditor.h"
#include "engine/model/Geometry.h"

namespace tarlo {

struct LaidOutDiagram;
class TextMeasuring;

namespace MindMapEditor {

struct MakeRoom {
    std::map<std::string, Point> overrides; // centres the preview draws instead of the laid-out ones
    Rect slot;                              // where the dragged node would sit
    bool operator==(const MakeRoom&) const = default;
};

using SidePins = std::vector<std::pair<std::string, BranchSide>>;

std::optional<DropTarget> dropTarget(std::string_view nodeID, Point at, const LaidOutDiagram& diagram);
bool isNoOpDrop(const DropTarget& target, std::string_view nodeID, const std::vector<std::string>& lines,
                const LaidOutDiagram& diagram);
std::optional<MakeRoom> makeRoom(std::string_view nodeID, const DropTarget& target,
                                 const LaidOutDiagram& diagram, double rowGap);
// Lays the new outline out (default configuration, the sides the previous nodes carry) and pins
// every top-level branch with a known side when any of them would land on the other side. A
// null measurer measures with the platform fonts.
SidePins sidePins(const std::vector<std::string>& lines, std::string_view moved,
                  std::optional<BranchSide> side, const LaidOutDiagram& previous,
                  std::shared_ptr<const TextMeasuring> measurer = nullptr);
std::optional<std::string> rootID(const LaidOutDiagram& diagram);
std::optional<BranchSide> side(std::string_view nodeID, const LaidOutDiagram& diagram);
void collectSubtree(const std::string& id, const std::map<std::string, std::vector<std::string>>& children,
                    std::set<std::string>& into);

} // namespace MindMapEditor

} // namespace tarlo
