#pragma once
// Rewrites a flowchart node's label inside the bracket pair of its shape.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Node.h"

namespace tarlo::FlowchartNodeEditor {

// New body lines, or nothing for a blank label, one holding a line break, an unknown node or no change.
std::optional<std::vector<std::string>> setLabel(const std::vector<std::string>& lines,
                                                 std::string_view nodeID, std::string_view label,
                                                 NodeShape shape);
// The line with the label between the brackets after the node's first whole-word occurrence replaced.
std::optional<std::string> rewriteLabel(std::string_view line, std::string_view id, NodeShape shape,
                                        std::string_view label);

} // namespace tarlo::FlowchartNodeEditor
