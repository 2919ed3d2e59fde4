/*
 * Finds the body line that declares a diagram element by searching the source text again, with
 * regular expressions built from the element's ids, titles and labels. The variant held in the
 * target picks one helper, and most helpers try a strict pattern first and looser ones after it,
 * so a result can be a best guess. Control runs from sourceLine through bodyLines and lineIndex to
 * documentLine, which turns a 0-based body index into a 1-based document line. Phase bands leave
 * this path early, because the diagram already holds their lines.
 */
#include "engine/edit/SourceTarget.h"

#include <algorithm>

#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

// A pattern that yields no regex counts as matching nothing.
bool lineMatches(const std::string& pattern, std::string_view line) {
    RegexPtr regex = RegexCache::regex(pattern);
    return regex && regex->matches(line);
}

// Found anywhere in a line, so "--" also covers "-->" and "->" covers "->>".
const std::string operatorPattern = "(?:--|->|==|\\.\\.|>>|<-)";

// Each pattern is tried on the whole body before the next, so a declaration further down beats an
// earlier mention. With "A --> B" above "A[Start]", node A gives index 1, through the second
// pattern.
std::optional<int64_t> nodeLine(const std::string& id, const std::vector<std::string>& lines) {
    std::string e = escapeRegex(id);
    return SourceTarget::firstLineIndex(
        {
            "^\\s*(?i:service|node|participant|actor|class|state)\\s+" + e + "\\b",
            "\\b" + e + "\\s*(?:[\\[({]|:::)",
            "^\\s*" + e + "\\b",
            "\\b" + e + "\\b",
        },
        lines);
}

std::optional<int64_t> edgeLine(const SourceTarget::Edge& edge, const std::vector<std::string>& lines) {
    std::string from = "\\b" + escapeRegex(edge.from) + "\\b", to = "\\b" + escapeRegex(edge.to) + "\\b";
    std::vector<int64_t> matching, operators;
    for (int64_t index : SourceTarget::statementLineIndices(lines)) {
        const std::string& line = lines[static_cast<size_t>(index)];
        if (!lineMatches(operatorPattern, line)) continue;
        operators.push_back(index);
        if (lineMatches(from, line) && lineMatches(to, line)) matching.push_back(index);
    }
    // No operator line names both ends, so the line of the node the edge leaves has to do.
    if (matching.empty()) return nodeLine(edge.from, lines);
    // Count the matching lines among the operator lines before this edge's own.
    int64_t k = edge.order;
    // One line can hold several edges, as in "A --> B --> C", so an order can run past the
    // operator lines; k then stays the order itself and the clamp below brings it into range.
    if (edge.order >= 0 && edge.order < static_cast<int64_t>(operators.size())) {
        int64_t bound = operators[static_cast<size_t>(edge.order)];
        k = std::count_if(matching.begin(), matching.end(), [&](int64_t m) { return m < bound; });
    }
    int64_t count = static_cast<int64_t>(matching.size());
    // k equals count when every match lies before the bound, so without the clamp this would read
    // past the end. The list is not empty here, so count - 1 is at least 0.
    return matching[static_cast<size_t>(std::clamp<int64_t>(k, 0, count - 1))];
}

std::optional<int64_t> groupLine(const std::string& id, const std::vector<std::string>& lines) {
    std::string e = escapeRegex(id);
    if (auto found = SourceTarget::firstLineIndex({"^\\s*(?i:group|subgraph)\\s+" + e + "\\b"}, lines))
        return found;
    // Subgraphs without an id are named "group<n>" by the flowchart parser.
    if (startsWith(id, "group"))
        if (auto n = parseInt64(std::string_view(id).substr(5)))
            return SourceTarget::nthLineIndex(*n, "^\\s*(?i:subgraph)\\b", lines);
    // Last resort: any line that mentions the id as a whole word.
    return SourceTarget::firstLineIndex({"\\b" + e + "\\b"}, lines);
}

// The line of the rank-th element with this title: the rank-th line declaring one, else the
// first line naming it (a title written some other way).
std::optional<int64_t> titledLine(std::string_view title, int64_t rank,
                                  const std::vector<std::string>& lines) {
    std::string t = trim(title);
    // An empty title would leave a pattern that matches any line starting with a colon.
    if (t.empty()) return std::nullopt;
    if (auto found = SourceTarget::nthLineIndex(rank, "^\\s*" + escapeRegex(t) + "\\s*:", lines))
        return found;
    // The rank plays no part in this fallback, so look-alike titles all get the same line.
    return SourceTarget::labelLineIndex(t, lines);
}

std::optional<int64_t> noteLine(const std::string& text, int64_t rank,
                                const std::vector<std::string>& lines) {
    std::string_view rest = text;
    std::string first;
    // Takes the first line of the text that is not blank: "\n Hello\nWorld" gives "Hello". A text
    // of blank lines leaves first empty, and the search goes straight to the last fallback.
    while (!rest.empty()) {
        size_t feed = rest.find('\n');
        first = trim(rest.substr(0, feed));
        if (!first.empty() || feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
    }
    std::string head(graphemePrefix(first, 20));
    if (!head.empty()) {
        std::string pattern = "^\\s*(?i:note)\\b.*" + escapeRegex(head);
        if (auto found = SourceTarget::nthLineIndex(rank, pattern, lines)) return found;
        // Fewer lines match than the rank asks for, so the first with this opening is taken.
        if (auto found = SourceTarget::firstLineIndex({pattern}, lines)) return found;
    }
    return SourceTarget::firstLineIndex({"^\\s*(?i:note)\\b"}, lines);
}

// Frames are drawn in the order they close (an inner one before the frame around it): the lines
// that open frames like this one, in that order.
std::vector<int64_t> framesInClosingOrder(const std::string& pattern, const std::vector<std::string>& lines) {
    // Keeps a stack of open blocks and lists a matching one when its end line is met. For "loop
    // A", "loop A", "end", "end" the result is {1, 0}, so rank 0 is the inner loop. A block that
    // is never closed is not listed.
    RegexPtr like = RegexCache::regex(pattern);
    RegexPtr opens = RegexCache::regex("^\\s*(?i:loop|alt|opt|par|critical|break|rect|box)\\b");
    RegexPtr ends = RegexCache::regex("^\\s*(?i:end)\\s*$");
    std::vector<int64_t> out;
    if (!like || !opens || !ends) return out;
    std::vector<std::optional<int64_t>> open; // the line of each open block when it is like the frame
    for (size_t i = 0; i < lines.size(); ++i) {
        if (opens->matches(lines[i])) {
            // Blocks unlike the frame are pushed too, as empty entries; otherwise their end lines
            // would pop the wrong block.
            open.push_back(like->matches(lines[i]) ? std::optional<int64_t>(int64_t(i)) : std::nullopt);
        } else if (ends->matches(lines[i]) && !open.empty()) {
            if (open.back()) out.push_back(*open.back());
            open.pop_back();
        }
    }
    return out;
}

std::optional<int64_t> frameLine(const SourceTarget::SequenceFrame& frame,
                                 const std::vector<std::string>& lines) {
    std::string keyword = "^\\s*(?i:" + escapeRegex(frame.keyword) + ")\\b";
    bool labelled = frame.label && !frame.label->empty();
    // A frame without a label must have nothing after its keyword, so a plain "loop" does not
    // match "loop retry".
    std::string like = labelled ? keyword + ".*" + escapeRegex(*frame.label) : keyword + "\\s*$";
    std::vector<int64_t> closing = framesInClosingOrder(like, lines);
    // The rank follows drawing order, which is the order of this list and not that of the lines in
    // the source.
    if (frame.rank >= 0 && frame.rank < int64_t(closing.size())) return closing[size_t(frame.rank)];
    if (labelled)
        if (auto found = SourceTarget::firstLineIndex({like}, lines)) return found;
    return SourceTarget::firstLineIndex({keyword}, lines);
}

// Line numbers from decoded values may be huge; a sum that does not fit is no line.
std::optional<int64_t> checkedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    // The builtin reports overflow through its return value, where a plain signed addition would
    // be undefined behaviour.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// Joins the lambdas given to std::visit into one callable whose overloads are chosen by the
// alternative held.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace

std::optional<int64_t> SourceTarget::firstLineIndex(const std::vector<std::string>& patterns,
                                                    const std::vector<std::string>& lines) {
    for (const std::string& pattern : patterns) {
        RegexPtr regex = RegexCache::regex(pattern);
        // A pattern that does not compile is passed over, and the later ones still get their turn.
        if (!regex) continue;
        for (size_t i = 0; i < lines.size(); ++i)
            if (regex->matches(lines[i])) return static_cast<int64_t>(i);
    }
    return std::nullopt;
}

std::vector<int64_t> SourceTarget::statementLineIndices(const std::vector<std::string>& lines) {
    std::vector<int64_t> indices;
    bool inBlock = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (inBlock) {
            // The closing line belongs to the block and is skipped as well. Nesting is not
            // counted: the first line starting with "}" ends the block.
            if (startsWith(t, "}")) inBlock = false;
            continue;
        }
        if (t.empty() || startsWith(t, "%%")) continue;
        const std::string& line = lines[i];
        // A brace alone does not open a block: "A{Choice} --> B" is a statement because of its
        // "--", "class Foo {" opens a block, and "A{Choice}" does neither.
        bool brace = line.find('{') != std::string::npos;
        if (!brace || line.find("--") != std::string::npos || line.find("..") != std::string::npos)
            indices.push_back(static_cast<int64_t>(i));
        else if (line.find('}') == std::string::npos)
            inBlock = true;
    }
    return indices;
}

std::optional<int64_t> SourceTarget::labelLineIndex(std::string_view label,
                                                    const std::vector<std::string>& lines) {
    std::string t = trim(label);
    if (t.empty()) return std::nullopt;
    std::string e = escapeRegex(t);
    return firstLineIndex({"^\\s*" + e + "\\s*:", e}, lines);
}

std::optional<int64_t> SourceTarget::nthLineIndex(int64_t n, const std::string& pattern,
                                                  const std::vector<std::string>& lines) {
    RegexPtr regex = RegexCache::regex(pattern);
    if (!regex || n < 0) return std::nullopt;
    // n goes down only on a matching line, as && stops before it otherwise. For n = 2 two matches
    // pass and the third is returned.
    for (size_t i = 0; i < lines.size(); ++i)
        if (regex->matches(lines[i]) && n-- == 0) return static_cast<int64_t>(i);
    return std::nullopt;
}

std::optional<int64_t> SourceTarget::firstStatementLineIndex(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (!t.empty() && !startsWith(t, "%%")) return static_cast<int64_t>(i);
    }
    return std::nullopt;
}

std::optional<int64_t> SourceTarget::lineIndex(const std::vector<std::string>& lines) const {
    // A table row is worked out without reading the lines: row 0 is body index 2, and a negative
    // index counts as row 0. A phase band gives nothing here; sourceLine handles it.
    return std::visit(Overloaded{
                          [&](const Node& t) { return nodeLine(t.id, lines); },
                          [&](const Edge& t) { return edgeLine(t, lines); },
                          [&](const Group& t) { return groupLine(t.id, lines); },
                          [&](const Note& t) { return noteLine(t.text, t.rank, lines); },
                          [&](const GanttTask& t) { return titledLine(t.title, t.rank, lines); },
                          [&](const TableRow& t) { return checkedSum(std::max<int64_t>(t.index, 0), 2); },
                          [&](const TimelinePeriod& t) { return titledLine(t.label, t.rank, lines); },
                          [&](const JourneyStep& t) { return titledLine(t.label, t.rank, lines); },
                          [&](const SequenceFrame& t) { return frameLine(t, lines); },
                          [&](const PhaseBand&) { return std::optional<int64_t>(); },
                          [&](const WholeDiagram&) {
                              return std::optional<int64_t>(firstStatementLineIndex(lines).value_or(0));
                          },
                      },
                      value);
}

std::optional<int64_t> SourceTarget::sourceLine(const tarlo::Diagram& diagram) const {
    if (const auto* band = std::get_if<PhaseBand>(&value)) {
        std::optional<int64_t> first;
        int64_t rank = 0;
        for (const SequenceBand& b : diagram.sequenceBands) {
            if (b.label != band->label) continue;
            // Only bands with this label reach the count. A rank beyond the last of them falls
            // back to the first.
            if (rank++ == band->rank) return b.sourceLine;
            if (!first) first = b.sourceLine;
        }
        return first;
    }
    if (diagram.bodyStartLine < 1) return std::nullopt;
    return documentLine(diagram, lineIndex(bodyLines(diagram)));
}

std::vector<std::string> SourceTarget::bodyLines(const tarlo::Diagram& diagram) {
    std::vector<std::string> lines;
    for (std::string_view line : split(diagram.rawSource, '\n', false)) lines.emplace_back(line);
    return lines;
}

std::optional<int64_t> SourceTarget::documentLine(const tarlo::Diagram& diagram,
                                                  std::optional<int64_t> index) {
    if (diagram.bodyStartLine < 1 || !index) return std::nullopt;
    return checkedSum(diagram.bodyStartLine, *index);
}

} // namespace tarlo
