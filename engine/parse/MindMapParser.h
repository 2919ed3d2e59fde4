#pragma once
// Reader of "mindmap" and "conceptmap" bodies: an indented topic tree plus labelled link lines.

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarlo {

// Working state of one parse; lookups only, so hashing order never reaches the result.
struct MindMapParseState {
    std::vector<Node> nodes;                                 // topics in creation order
    std::unordered_map<std::string, size_t> nodeIndex;       // id -> index in nodes
    std::unordered_map<std::string, std::string> labelIndex; // label -> id of its first topic
    std::vector<Edge> edges;                                 // tree and link edges, in order
    int64_t edgeCounter = 0;                                 // order of the next edge
    std::optional<std::string> rootID;                       // the first tree line's topic
    std::vector<std::pair<size_t, std::string>> indentStack; // (indent, id), innermost last
};

// One link line: «A --> B» or «A -->|label| B».
struct ConceptLink {
    std::string from;
    std::string to;
    std::optional<std::string> label;
};

// Reads a link line, or nothing when the line is a topic.
std::optional<ConceptLink> parseConceptLink(std::string_view line);

struct MindMapParser {
    // Body lines (header included) and the kind (mindMap or conceptMap) in, a diagram out.
    static Diagram parse(const std::vector<std::string>& lines, DiagramKind kind,
                         LineReports* reports = nullptr);
    // The id of the topic a node token names, created when new (always, under an unused id, when
    // fresh); empty when it names nothing.
    static std::string ensureNode(std::string_view token, bool isRoot, MindMapParseState& state,
                                  bool fresh = false);
    // The id a link end names: an id, else a label, else a new topic.
    static std::string resolveEndpoint(std::string_view text, MindMapParseState& state);
};

} // namespace tarlo
