/*
 * Edits one edge by replacing text ranges in its source line, so the rest of the line keeps its
 * spelling. retarget and setLabel find the line through SourceTarget by the edge's ends and order.
 * The ends are then located by rangesFor, except for flowchart labels, where setFlowchartLabel
 * walks a chain such as A --> B --> C link by link until both ends fit. Ranges are half-open
 * offsets into the whole line, and must be shifted when they come from a search in its tail.
 */
#include "engine/edit/GraphEdgeEditor.h"

#include <algorithm>
#include <array>

#include "engine/edit/LineRules.h"
#include "engine/edit/SourceTarget.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GraphParser.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

namespace tarlo::GraphEdgeEditor {

namespace {

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}
// The characters of the marks at either end of an ER operator, as in ||--o{.
bool isCardinality(char c) {
    return c == '|' || c == 'o' || c == '{' || c == '}';
}

std::string_view slice(std::string_view s, TextRange r) {
    return s.substr(r.start, r.end - r.start);
}

std::optional<size_t> edgeLineIndex(const std::vector<std::string>& lines, const EdgeRef& edge) {
    auto index = SourceTarget{SourceTarget::Edge{edge.from, edge.to, edge.order}}.lineIndex(lines);
    // The index is signed, so both bounds are checked before the cast; a negative value would
    // otherwise become a huge one.
    if (!index || *index < 0 || *index >= static_cast<int64_t>(lines.size())) return std::nullopt;
    return static_cast<size_t>(*index);
}

// An ER line without cardinality marks falls back to the general relation scan, which the other
// kinds use directly.
std::optional<EndpointRanges> rangesFor(std::string_view line, DiagramKind kind) {
    if (kind == DiagramKind::er)
        if (auto ranges = erEndpointRanges(line)) return ranges;
    return relationEndpointRanges(line);
}

// The word of an end token that normalizeID reads as the id: the whole "[*]", else the first
// run of non-space characters that is not only quotes.
std::optional<TextRange> idWord(std::string_view line, TextRange range) {
    if (trim(slice(line, range)) == "[*]") return range;
    size_t i = range.start;
    while (i < range.end) {
        while (i < range.end && line[i] == ' ') ++i;
        size_t start = i;
        while (i < range.end && line[i] != ' ') ++i;
        std::string_view word = line.substr(start, i - start);
        if (word.find_first_not_of('"') != std::string_view::npos) return TextRange{start, i};
    }
    return std::nullopt;
}

// Looks for both relation and flowchart operators, since retarget must refuse when either could
// start a further edge after the moved end.
bool holdsOperator(std::string_view text) {
    if (firstMatch(GraphParser::relationOperators(), text)) return true;
    return std::ranges::any_of(FlowchartParser::operatorTokens(), [&](std::string_view token) {
        return text.find(token) != std::string_view::npos;
    });
}

// One edge operator and its place in the text. labelRange is set only when the label sits inside
// the operator, as in -- yes -->; plainToken is then what stays when that label is removed.
struct FlowchartOp {
    TextRange range;
    std::optional<TextRange> labelRange;
    std::string plainToken;
};

// The leftmost operator wins, and on a tie the inline-label form is kept so that its label is not
// lost. In "A -- yes --> B" the operator starts at 2 and the label spans 5 to 8.
std::optional<FlowchartOp> findFlowchartOp(std::string_view text) {
    static const std::array<std::pair<std::string_view, std::string_view>, 3> inlineLabels = {{
        {"--\\s+(.+?)\\s+-->", "-->"},
        {"==\\s+(.+?)\\s+==>", "==>"},
        {"-\\.\\s+(.+?)\\s+\\.->", "-.->"},
    }};
    std::optional<FlowchartOp> taken;
    for (const auto& [pattern, plain] : inlineLabels) {
        auto found = firstCaptureRange(pattern, text);
        if (!found || (taken && found->match.first >= taken->range.start)) continue;
        taken = FlowchartOp{{found->match.first, found->match.second},
                            TextRange{found->group.first, found->group.second},
                            std::string(plain)};
    }
    auto op = FlowchartParser::findEdgeOperator(text);
    if (op && (!taken || op->range.start < taken->range.start))
        return FlowchartOp{op->range, std::nullopt, std::string(op->op.token)};
    return taken;
}

// One side of a link may list several nodes: "A & B" gives both ids, and the edge fits if its end
// is among them.
std::vector<std::string> ids(std::string_view text) {
    std::vector<std::string> result;
    for (const std::string& part : splitAmpersandList(text))
        result.push_back(parseNodeShapeAndLabel(part).id);
    return result;
}

bool holds(const std::vector<std::string>& list, std::string_view id) {
    return std::ranges::find(list, id) != list.end();
}

std::optional<std::string> editSegment(std::string line, const FlowchartOp& op, std::optional<TextRange> pipe,
                                       std::string_view label) {
    // A label inside the operator takes precedence; pipe covers only the text between the pipes,
    // not the pipes themselves.
    std::optional<TextRange> labelRange = op.labelRange ? op.labelRange : pipe;
    if (!labelRange) {
        if (label.empty()) return line;
        // The label goes directly behind the operator: A --> B becomes A -->|yes| B.
        return line.insert(op.range.end, "|" + std::string(label) + "|");
    }
    if (!label.empty()) {
        // Compared without padding, so "| yes |" is left alone when the label is already yes.
        if (trim(slice(line, *labelRange)) == label) return line;
        return line.replace(labelRange->start, labelRange->end - labelRange->start, label);
    }
    if (op.labelRange) return line.replace(op.range.start, op.range.end - op.range.start, op.plainToken);
    // pipe->start is one past the opening pipe, so the subtraction cannot wrap.
    size_t open = pipe->start - 1, close = pipe->end; // the two pipes
    size_t end = close + 1;
    // With a space on both sides one is removed too, so A --> |yes| B becomes A --> B without a
    // double space.
    if (open > 0 && line[open - 1] == ' ' && end < line.size() && line[end] == ' ') ++end;
    return line.erase(open, end - open);
}

} // namespace

std::optional<TextRange> trimmedRange(std::string_view line, size_t start, size_t end) {
    // An end past the line is cut back, and a start at or beyond the end gives nothing instead of
    // reading out of range.
    end = std::min(end, line.size());
    while (start < end && isSpaceOrTab(line[start])) ++start;
    while (end > start && isSpaceOrTab(line[end - 1])) --end;
    if (start >= end) return std::nullopt;
    return TextRange{start, end};
}

std::optional<EndpointRanges> erEndpointRanges(std::string_view line) {
    size_t i = 0;
    // i + 1 < size() also holds up for an empty line, where size() - 1 would wrap around.
    for (; i + 1 < line.size(); ++i)
        if ((line[i] == '-' && line[i + 1] == '-') || (line[i] == '.' && line[i + 1] == '.')) break;
    if (i + 1 >= line.size()) return std::nullopt;
    // e and n widen the two-character line by up to two marks on each side. In "A ||--o{ B", i is
    // 4, e becomes 2 and n becomes 8, which leaves A and B as the ends.
    size_t e = i, n = i + 2;
    while (e > 0 && i - e < 2 && isCardinality(line[e - 1])) --e;
    while (n < line.size() && n - (i + 2) < 2 && isCardinality(line[n])) ++n;
    // A bare -- or .. with no mark on either side is not taken as an ER operator.
    if (e == i && n == i + 2) return std::nullopt;
    size_t colon = line.find(':', n);
    auto from = trimmedRange(line, 0, e);
    auto to = trimmedRange(line, n, colon == std::string_view::npos ? line.size() : colon);
    if (!from || !to) return std::nullopt;
    return EndpointRanges{*from, *to};
}

std::optional<EndpointRanges> relationEndpointRanges(std::string_view line) {
    auto op = GraphParser::findRelationOperator(line);
    if (!op) return std::nullopt;
    // The search starts behind the operator, so only a colon after it ends the right side and
    // begins the label.
    size_t colon = line.find(':', op->range.end);
    auto from = trimmedRange(line, 0, op->range.start);
    auto to = trimmedRange(line, op->range.end, colon == std::string_view::npos ? line.size() : colon);
    if (!from || !to) return std::nullopt;
    return EndpointRanges{*from, *to};
}

std::optional<TextRange> endpointRange(std::string_view line, DiagramKind kind, Endpoint endpoint) {
    auto ranges = rangesFor(line, kind);
    if (!ranges) return std::nullopt;
    TextRange r = endpoint == Endpoint::from ? ranges->from : ranges->to;
    if (r.start >= r.end) return std::nullopt;
    return r;
}

std::optional<std::vector<std::string>> retarget(const std::vector<std::string>& lines, DiagramKind kind,
                                                 const EdgeRef& edge, Endpoint endpoint,
                                                 std::string_view newID) {
    std::string id = trim(newID);
    if (id.empty() || !isSingleLineValue(id)) return std::nullopt;
    const std::string& current = endpoint == Endpoint::from ? edge.from : edge.to;
    const std::string& other = endpoint == Endpoint::from ? edge.to : edge.from;
    if (id == other) return std::nullopt;
    auto index = edgeLineIndex(lines, edge);
    if (!index) return std::nullopt;
    const std::string& line = lines[*index];
    auto ranges = rangesFor(line, kind);
    if (!ranges) return std::nullopt;
    TextRange moved = endpoint == Endpoint::from ? ranges->from : ranges->to;
    TextRange fixed = endpoint == Endpoint::from ? ranges->to : ranges->from;
    // The text about to be overwritten must still read as the edge's own id; otherwise the range
    // covers something else and the line is left alone.
    if (GraphParser::normalizeID(slice(line, moved)) != current) return std::nullopt;
    // Tested only after the end was found, so an unchanged id returns the same lines while an edge
    // that cannot be located gives nothing.
    if (id == current) return lines;
    auto word = idWord(line, moved);
    if (!word) return std::nullopt;
    // Another edge of the same statement would move along.
    if (holdsOperator(slice(line, {word->end, moved.end})) ||
        slice(line, fixed).find('&') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> next = lines;
    next[*index] = line.substr(0, word->start) + id + line.substr(word->end);
    return next;
}

std::optional<std::string> setFlowchartLabel(std::string_view line, std::string_view from,
                                             std::string_view to, std::string_view label) {
    // A pipe inside the label would close the |label| form early.
    if (label.find('|') != std::string_view::npos || !isSingleLineValue(label)) return std::nullopt;
    size_t m = 0;
    std::optional<std::string> remembered;
    // m is where the unread text begins, and remembered is the right side of the last link, which
    // is also the left side of the next. In A --> B --> C the first pass compares A and B, the
    // second B and C.
    while (m <= line.size()) {
        auto found = findFlowchartOp(line.substr(m));
        if (!found) return std::nullopt;
        FlowchartOp op = *found;
        // The search ran on the text from m on, so its offsets are shifted back to the whole line.
        op.range = {op.range.start + m, op.range.end + m};
        if (op.labelRange) op.labelRange = TextRange{op.labelRange->start + m, op.labelRange->end + m};
        std::string left = remembered ? *remembered : trim(line.substr(m, op.range.start - m));
        size_t next = op.range.end;
        std::optional<TextRange> pipe;
        if (!op.labelRange) {
            size_t p = op.range.end;
            while (p < line.size() && line[p] == ' ') ++p;
            // Without a closing pipe there is no label, and the text stays part of the right side.
            size_t close = p < line.size() && line[p] == '|' ? line.find('|', p + 1) : std::string_view::npos;
            if (close != std::string_view::npos) {
                pipe = TextRange{p + 1, close};
                next = close + 1;
            }
        }
        // Searched from behind the pipe label, so an arrow inside the label is not taken for the
        // next link.
        auto after = findFlowchartOp(line.substr(next));
        std::string right = trim(line.substr(next, after ? after->range.start : std::string_view::npos));
        if (left.empty() || right.empty()) return std::nullopt;
        if (holds(ids(left), from) && holds(ids(right), to))
            return editSegment(std::string(line), op, pipe, label);
        remembered = right;
        m = next;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> setLabel(const std::vector<std::string>& lines, DiagramKind kind,
                                                 const EdgeRef& edge, std::string_view label) {
    std::string text = trim(label);
    if (!isSingleLineValue(text)) return std::nullopt;
    auto index = edgeLineIndex(lines, edge);
    if (!index) return std::nullopt;
    const std::string& line = lines[*index];
    std::vector<std::string> next = lines;
    if (kind == DiagramKind::flowchart) {
        auto rewritten = setFlowchartLabel(line, edge.from, edge.to, text);
        if (!rewritten) return std::nullopt;
        next[*index] = *rewritten;
        return next;
    }
    auto ranges = rangesFor(line, kind);
    if (!ranges) return std::nullopt;
    // to.end excludes trailing blanks, so from there only blanks can stand before a colon or the
    // end of the line.
    size_t end = ranges->to.end, p = end;
    while (p < line.size() && isSpaceOrTab(line[p])) ++p;
    if (p < line.size() && line[p] == ':') {
        if (trim(std::string_view(line).substr(p + 1)) == text) return lines;
        // Cutting at the node's end also drops the blanks before the colon: "A --> B : old" with
        // an empty label becomes "A --> B".
        next[*index] = line.substr(0, end) + (text.empty() ? "" : " : " + text);
        return next;
    }
    if (text.empty()) return lines;
    next[*index] = line.substr(0, end) + " : " + text + line.substr(end);
    return next;
}

} // namespace tarlo::GraphEdgeEditor
