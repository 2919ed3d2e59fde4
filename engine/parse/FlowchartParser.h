#pragma once
// Reads the body of a "flowchart"/"graph" fence: nodes, edges, subgraphs, direction and styles.

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/parse/NodeStyleSheet.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarlo {

// One edge operator: its token and how the edge it makes is drawn.
struct EdgeOperator {
    std::string_view token;
    EdgeLine line;
    ArrowKind arrow;     // at the to end
    ArrowKind tailArrow; // at the from end
};

// An operator found in a statement.
struct EdgeOperatorMatch {
    TextRange range;
    EdgeOperator op;
};

// Working state of one flowchart parse.
struct FlowchartParseState {
    std::vector<Node> nodes;                           // in first-declared order
    std::unordered_map<std::string, size_t> nodeIndex; // id -> index into nodes
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> groupIndex; // id -> index into groups
    std::vector<size_t> openGroups;                     // innermost last
    std::vector<size_t> openGroupLines;                 // the line each open group was opened on
    std::unordered_set<std::string> topLevelNodeIDs;    // declared alone outside every subgraph
    std::unordered_set<std::string> shapedNodeIDs;      // written with a shape at least once
    std::vector<Edge> edges;
    int64_t edgeCounter = 0;
    NodeStyleSheet styles;
    std::map<int64_t, NodeStyle> linkStyles;
    std::optional<NodeStyle> defaultLinkStyle;
    std::pair<size_t, int64_t> highestLinkStyled{0, -1}; // the line naming the highest link number
    Direction direction = Direction::topToBottom;
    std::unordered_map<std::string, size_t> edgeNames;        // «A e1@--> B»: e1 -> index into edges
    std::unordered_map<std::string, std::string> edgeClasses; // «class e1 name»
    std::vector<std::pair<std::string, std::string>> links;   // «click A "https://…"»: id, address
    bool headerRead = false;                                  // the first statement has been read
    bool animationReported = false;                           // said once per diagram
    // What the current line should have held where part of it could not be read.
    std::optional<std::string> unread;
    // What the current line holds that is read and not drawn.
    std::vector<std::string> notDrawn;

    // Marks the current line unread, keeping the first thing it missed.
    void markUnread(std::string expected) {
        if (!unread) unread = std::move(expected);
    }
};

struct FlowchartParser {
    // Parses the body lines (header line included) into a flowchart diagram; reports receives a
    // report for every line that could not be read in full or is read and not drawn.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The edge operators, in table order.
    static std::span<const EdgeOperator> edgeOperators();
    // Their tokens, in the same order.
    static std::span<const std::string_view> operatorTokens();
    // The earliest top-level edge operator of a statement (the longer one at an equal start).
    static std::optional<EdgeOperatorMatch> findEdgeOperator(std::string_view text);
    // The first occurrence of "o--" or "x--" that stands apart from an id before it and from a
    // longer operator after it.
    static std::optional<TextRange> tailOperatorRange(std::string_view token, std::string_view text);
    // Reads one statement (a chain of operators between node lists) into the state; a statement
    // with an unclosed bracket or quote, an unclosed |label| or an operator missing a side marks
    // the line unread.
    static void parseStatement(std::string_view line, FlowchartParseState& state);
    // Declares or updates the node a token names; returns its id.
    static std::string declareNode(std::string_view token, bool standalone, FlowchartParseState& state);
};

// Splits a line into its statements at ";" outside quotes, brackets and |labels| (the ";" of an
// entity code such as "#quot;" stays).
std::vector<std::string> splitStatements(std::string_view line);

// Splits «A & B[x & y]» at the top-level "&"s; never empty.
std::vector<std::string> splitAmpersandList(std::string_view text);

} // namespace tarlo
