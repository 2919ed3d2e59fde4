#pragma once
// Edge edits of the graph kinds (flowchart, class, ER, state): one end moved onto another node,
// and the label written, changed or removed. An edge is named by its ends and its order; body
// lines in, new lines (the same lines when nothing changes) or nothing out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/NodeEdgeSyntax.h"

namespace tarlo::GraphEdgeEditor {

enum class Endpoint { from, to };

struct EdgeRef {
    std::string from;
    std::string to;
    int64_t order = 0;
};

// Where the two ends of a relation stand on a line.
struct EndpointRanges {
    TextRange from;
    TextRange to;
    bool operator==(const EndpointRanges&) const = default;
};

// Only the moved end's id word is replaced; nothing when the move would make a loop or carry
// another edge of the line along (an operator after the moved end, an "&" list on the fixed end).
std::optional<std::vector<std::string>> retarget(const std::vector<std::string>& lines, DiagramKind kind,
                                                 const EdgeRef& edge, Endpoint endpoint,
                                                 std::string_view newID);
// An empty label removes it; a label holding a line break gives nothing.
std::optional<std::vector<std::string>> setLabel(const std::vector<std::string>& lines, DiagramKind kind,
                                                 const EdgeRef& edge, std::string_view label);

std::optional<TextRange> endpointRange(std::string_view line, DiagramKind kind, Endpoint endpoint);
std::optional<EndpointRanges> erEndpointRanges(std::string_view line);
std::optional<EndpointRanges> relationEndpointRanges(std::string_view line);
// [start, end) less spaces and tabs at both ends; nothing when only those remain.
std::optional<TextRange> trimmedRange(std::string_view line, size_t start, size_t end);
std::optional<std::string> setFlowchartLabel(std::string_view line, std::string_view from,
                                             std::string_view to, std::string_view label);

} // namespace tarlo::GraphEdgeEditor
