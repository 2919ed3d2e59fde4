/*
 * Changes a flowchart node's label with a small edit to the source line that carries it. setLabel
 * finds that line through SourceTarget and first lets rewriteLabel swap the text between existing
 * brackets; failing that, it gives a bare id its brackets or inserts a declaration above the line.
 * Each path writes the label through quotedLabel, and edits go into a copy, so the caller's lines
 * stay untouched.
 */
#include "engine/edit/FlowchartNodeEditor.h"

#include "engine/edit/FlowchartGroupEditor.h"
#include "engine/edit/LineRules.h"
#include "engine/edit/SourceTarget.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

namespace tarlo::FlowchartNodeEditor {

std::optional<std::string> rewriteLabel(std::string_view line, std::string_view id, NodeShape shape,
                                        std::string_view label) {
    // Escaping makes punctuation in the id match literally, and the word boundaries keep A from
    // matching inside AB.
    RegexPtr regex = RegexCache::regex("\\b" + escapeRegex(id) + "\\b");
    if (!regex) return std::nullopt;
    auto match = regex->search(line);
    if (!match) return std::nullopt;
    ShapeBrackets b = brackets(shape);
    size_t open = match->end();
    // The opening bracket must follow the id directly. In A[Old] with the pair [ and ], inner is 2
    // and close is 5, so only Old is replaced.
    if (line.substr(open).substr(0, b.opening.size()) != b.opening) return std::nullopt;
    size_t inner = open + b.opening.size();
    size_t close = line.find(b.closing, inner);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(0, inner)) + FlowchartGroupEditor::quotedLabel(label) +
           std::string(line.substr(close));
}

std::optional<std::vector<std::string>> setLabel(const std::vector<std::string>& lines,
                                                 std::string_view nodeID, std::string_view label,
                                                 NodeShape shape) {
    std::string text = trim(label);
    // A line break cannot stand inside one source line.
    if (text.empty() || !isSingleLineValue(text)) return std::nullopt;
    auto index = SourceTarget{SourceTarget::Node{std::string(nodeID)}}.lineIndex(lines);
    if (!index || *index < 0 || *index >= static_cast<int64_t>(lines.size())) return std::nullopt;
    size_t i = static_cast<size_t>(*index);
    std::vector<std::string> next = lines;
    if (auto rewritten = rewriteLabel(lines[i], nodeID, shape, text)) {
        if (*rewritten == lines[i]) return std::nullopt;
        next[i] = *rewritten;
        return next;
    }
    std::string indent = leadingWhitespace(lines[i]);
    // The line is the id alone, so there are no brackets to rewrite; a label equal to the id
    // counts as no change.
    if (trim(lines[i]) == nodeID) {
        if (text == nodeID) return std::nullopt;
        ShapeBrackets b = brackets(shape);
        next[i] = indent + std::string(nodeID) + std::string(b.opening) +
                  FlowchartGroupEditor::quotedLabel(text) + std::string(b.closing);
        return next;
    }
    // Only mentioned here (an edge statement): declare the label on a line of its own above.
    next.insert(next.begin() + static_cast<ptrdiff_t>(i),
                indent + std::string(nodeID) + "[" + FlowchartGroupEditor::quotedLabel(text) + "]");
    return next;
}

} // namespace tarlo::FlowchartNodeEditor
