#pragma once
// Mind-map outline edits: node lines found by id, and a node's subtree moved under another
// parent at a position, re-indented for its new depth. Body lines in, new lines or nothing out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Node.h"

namespace tarlo {

namespace MindMapEditor {

// Where a node goes: its new parent, its position among that parent's children (counted with
// the node still in its old place), and the side of a top-level branch.
struct DropTarget {
    std::string parentID;
    int64_t index = 0;
    std::optional<BranchSide> side;
    bool operator==(const DropTarget&) const = default;
};

// Two node tokens joined by "-->", "---" or "->" (a concept-map link, never a node).
bool isLinkLine(std::string_view trimmedLine);
std::optional<size_t> lineIndex(std::string_view nodeID, const std::vector<std::string>& lines);
// The smallest indentation step between consecutive node lines; 2 when there is none.
int64_t indentUnit(const std::vector<std::string>& lines);
std::vector<size_t> childLineIndices(size_t line, const std::vector<std::string>& lines);
// Index just past the subtree of the node line.
size_t subtreeEnd(size_t line, const std::vector<std::string>& lines);
// The node's parent and position (no side); nothing for the root or an unknown id.
std::optional<DropTarget> placement(std::string_view nodeID, const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> moveNode(std::string_view nodeID, const DropTarget& destination,
                                                 const std::vector<std::string>& lines);

} // namespace MindMapEditor

} // namespace tarlo
