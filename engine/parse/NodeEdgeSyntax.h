#pragma once
// Readers of the node and edge text that flowcharts, class/ER/state diagrams, architecture maps,
// mind maps, sequence diagrams, the companion block and the source editors share. Positions and
// ranges are byte offsets into the UTF-8 text, always on user-perceived character boundaries.

#include "engine/model/Node.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlo {

// A range [start, end) of byte offsets into a text.
struct TextRange {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

// One node token read: «A[Label]:::cls», «B((Circle))», «"Quoted"».
struct NodeSpec {
    std::string id;                       // empty only when the token names nothing
    std::string label;                    // equals id when the token gives no label
    NodeShape shape = NodeShape::rounded; // rounded without a bracket form
    bool hasExplicitShape = false;        // a bracket form was recognised
    std::optional<std::string> className; // from a trailing ":::name"
    bool labelIsMarkdown = false;         // quoted label wrapped in backticks
    std::vector<std::string> notDrawn;    // what the token holds that is read and not drawn
};

// The opening and closing token of a node shape's bracket form.
struct ShapeBrackets {
    std::string_view opening;
    std::string_view closing;
};

// Where a token of a list was found, and which one (its index in the list).
struct TokenMatch {
    TextRange range;
    size_t tokenIndex = 0;
    std::string_view token;
};

// A label read from the inside of a bracket form.
struct BracketLabel {
    std::string label;
    bool isMarkdown = false;
};

// Opening and closing token of a shape; shapes without a bracket form of their own use "[" "]".
ShapeBrackets brackets(NodeShape shape);

// The 14 shapes a bracket form can name, in the order the token reader tries them.
std::span<const NodeShape> bracketRecognitionOrder();

// First occurrence of token at or after byte offset from that is outside double quotes and
// outside (), [] and {} (states start cleared at from).
std::optional<TextRange> topLevelRange(std::string_view token, std::string_view text, size_t from = 0);

// Earliest top-level occurrence of any token; ties go to the longer, then the earlier token.
std::optional<TokenMatch> firstMatch(std::span<const std::string_view> tokens, std::string_view text);
// firstMatch over a braced list of tokens.
std::optional<TokenMatch> firstMatch(std::initializer_list<std::string_view> tokens, std::string_view text);

// Last plain occurrence of token (quotes and brackets ignored; overlapping occurrences count).
std::optional<TextRange> lastRange(std::string_view token, std::string_view text);

// Whether byte offset position lies inside a double-quoted run or inside brackets.
bool isInsideQuotesOrBrackets(std::string_view text, size_t position);

// The pieces of a «key: value, "key": "value, quoted"» list, split at commas outside quotes:
// keys unquoted and lower-cased, values trimmed.
std::vector<std::pair<std::string, std::string>> propertyList(std::string_view body);

// Reads a node token: id, label, bracket shape, class suffix, markdown flag.
NodeSpec parseNodeShapeAndLabel(std::string_view token);

// Reads the label after an opening token; the remainder still ends with the closing token.
BracketLabel parseBracketLabel(std::string_view remainder, std::string_view closing);

// Label clean-up of the graph parsers: unquote, every "<br>"/"<br/>" (any case) to a line feed, entity
// codes decoded.
std::string cleanLabel(std::string_view text);

// Decodes "#quot;", "#amp;", "#lt;", "#gt;", "#apos;", "#nbsp;" and numeric codes such as "#9829;";
// other codes stay as written.
std::string decodeEntityCodes(std::string_view text);

// Rewrites inline edge labels («A -- x --> B», «== x ==>», «-. x .->») into the pipe form.
std::string normalizeEdgeLabels(std::string_view statement);

// Reads a style property list such as «fill:#f9f,stroke-width:2px».
NodeStyle parseStyleProperties(std::string_view text);
// What is said of each property that is read and not drawn (all but fill, stroke, color,
// stroke-width and stroke-dasharray), in the order written.
std::vector<std::string> undrawnStyleProperties(std::string_view text);

// Renames the item at position of lineIndexes whose line reads «label» or «label: values»;
// absent when there is nothing to do or the new label is empty, holds ":" or is unchanged.
std::optional<std::vector<std::string>> replaceLineLabel(const std::vector<std::string>& lines,
                                                         const std::vector<size_t>& lineIndexes,
                                                         size_t position, std::string_view newLabel);

} // namespace tarlo
