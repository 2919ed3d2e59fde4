#pragma once
// Moving a node into another group (or out of its own): the rewritten diagram, and the position
// to store so the node shows, after the rewrite, where it was dropped.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// The diagram with node id moved to group (none: out of every group), from the body as drawn;
// none when the editor refuses or the kind has no groups to move into.
std::optional<Diagram> reparentedDiagram(const std::string& rawSource, DiagramKind kind,
                                         const std::string& id, const std::string& label, NodeShape shape,
                                         const std::optional<std::string>& group);
// The new body lines of a flowchart reparent; none when the editor refuses.
std::optional<std::vector<std::string>> reparentedFlowchartBody(const std::string& rawSource,
                                                                const std::string& id,
                                                                const std::string& label, NodeShape shape,
                                                                const std::optional<std::string>& group);
// The stored position that puts element id at the offset from the other nodes' centre that
// target has in start, corrected over passes layouts of diagram.
Point solveRelativePosition(const std::string& id, const Diagram& diagram, const LaidOutDiagram& start,
                            int passes, Point target);

} // namespace tarlo
