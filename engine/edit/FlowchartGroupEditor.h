#pragma once
// Moves a flowchart node into a subgraph block or out to the top level by moving the line that
// declares it; a move stands only when the re-parse puts the node there with the node and edge
// counts unchanged. Body lines (header included) in, new lines or nothing out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Node.h"

namespace tarlo::FlowchartGroupEditor {

// No group moves the node to the top level.
std::optional<std::vector<std::string>> moveNode(const std::vector<std::string>& lines,
                                                 std::string_view nodeID, std::string_view label,
                                                 NodeShape shape, const std::optional<std::string>& group);
// A line that declares only the node (no edge, no keyword statement).
bool isNodeDeclaration(std::string_view line, std::string_view id);
std::optional<size_t> declarationLineIndex(std::string_view id, const std::vector<std::string>& lines);
// The node written as one source token: a bare id, or the id with its label in the shape's brackets.
std::string declarationText(std::string_view id, std::string_view label, NodeShape shape);
// The label as written inside brackets, read back the same by every reader: plain text as typed;
// anything else quoted, a quote inside as "#quot;"; line breaks as "<br>".
std::string quotedLabel(std::string_view label);
std::optional<size_t> subgraphLineIndex(std::string_view groupID, const std::vector<std::string>& lines);
int64_t indentStep(const std::vector<std::string>& lines);
std::optional<size_t> headerLineIndex(const std::vector<std::string>& lines);
int64_t topLevelIndent(const std::vector<std::string>& lines);

} // namespace tarlo::FlowchartGroupEditor
