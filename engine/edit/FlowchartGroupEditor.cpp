/*
 * Moves a node's declaration line in a flowchart body into a subgraph or back to the top level,
 * and supplies the line tests, label quoting and indentation this takes. The functions work on the
 * body's lines and keep no state between calls. A move drops the old declaration, finds the
 * insertion point in the shortened list, and writes the new line with the indentation found around
 * it. The result is then parsed again and compared with the parse of the original. If the node did
 * not land in the requested group, or the node or edge count is off, the caller gets nothing.
 */
#include "engine/edit/FlowchartGroupEditor.h"

#include <algorithm>
#include <cctype>

#include "engine/edit/LineRules.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/text/Text.h"

namespace tarlo::FlowchartGroupEditor {

namespace {

std::string lowerTrim(std::string_view line) {
    return lowercased(trim(line));
}

bool isSubgraphLine(std::string_view line) {
    return startsWith(lowerTrim(line), "subgraph");
}

bool isHeaderLine(std::string_view line) {
    std::string t = lowerTrim(line);
    return startsWith(t, "flowchart") || startsWith(t, "graph");
}

// Counts characters, so a tab is as wide as one space.
int64_t indentWidth(std::string_view line) {
    return static_cast<int64_t>(graphemeCount(leadingWhitespace(line)));
}

std::string spaces(int64_t width) {
    return std::string(static_cast<size_t>(std::max<int64_t>(width, 0)), ' ');
}

// The id the flowchart parser gives the subgraph on lines[index].
std::string subgraphID(const std::vector<std::string>& lines, size_t index) {
    // Drops the eight letters of "subgraph", so the line must already have passed isSubgraphLine;
    // a shorter line would make substr throw.
    std::string rest = trim(std::string_view(trim(lines[index])).substr(8));
    std::string id = rest.empty() ? std::string() : parseNodeShapeAndLabel(rest).id;
    if (!id.empty()) return id;
    // A subgraph without an id is numbered by the subgraph lines above it, named ones included:
    // the third in the text becomes "group2".
    auto above = std::count_if(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(index),
                               [](const std::string& l) { return isSubgraphLine(l); });
    return "group" + std::to_string(above);
}

const Node* findNode(const Diagram& d, std::string_view id) {
    for (const Node& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

} // namespace

// Accepts only a line that holds this one node and nothing else, because moveNode deletes the line
// it finds. A line with an edge operator or "&" also carries other content that would be lost with
// it. The operator search covers the whole line, labels included.
bool isNodeDeclaration(std::string_view line, std::string_view id) {
    if (isBlankOrCommentLine(line)) return false;
    std::string t = lowerTrim(line);
    for (std::string_view keyword : {"subgraph", "flowchart", "graph", "classdef ", "class ", "style ",
                                     "linkstyle ", "click ", "direction "})
        if (startsWith(t, keyword)) return false;
    // Compared whole and not as a prefix, so a node called "endpoint" is still recognised.
    if (t == "end") return false;
    std::string trimmed = trim(line);
    for (std::string_view token : FlowchartParser::operatorTokens())
        if (trimmed.find(token) != std::string::npos) return false;
    if (trimmed.find('&') != std::string::npos) return false;
    return parseNodeShapeAndLabel(trimmed).id == id;
}

std::optional<size_t> declarationLineIndex(std::string_view id, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (isNodeDeclaration(lines[i], id)) return i;
    return std::nullopt;
}

namespace {

// "#" followed by what reads as a character code ("#quot;", "#35;"): written as a code itself.
bool startsCode(std::string_view text, size_t hash) {
    // The first character fixes the kind: a lower-case letter allows only letters after it, a
    // digit only digits, and a semicolon must follow. "#35;" passes, while "#1a;" and "#;" do not.
    // The casts to unsigned char are needed because the character tests are undefined for negative
    // values, which UTF-8 bytes can give.
    size_t i = hash + 1;
    bool letters = i < text.size() && std::islower(static_cast<unsigned char>(text[i]));
    bool digits = i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    if (!letters && !digits) return false;
    while (i < text.size() && (letters ? std::isalpha(static_cast<unsigned char>(text[i]))
                                       : std::isdigit(static_cast<unsigned char>(text[i]))))
        ++i;
    return i < text.size() && text[i] == ';';
}

} // namespace

std::string quotedLabel(std::string_view label) {
    std::string text;
    for (size_t i = 0; i < label.size(); ++i) {
        // Skips the first half of a Windows line ending, so the pair yields one break and not two.
        if (label[i] == '\r' && i + 1 < label.size() && label[i + 1] == '\n') continue;
        if (label[i] == '\n' || label[i] == '\r')
            text += "<br>";
        else
            text += label[i];
    }
    // Plain text stays as typed; anything a reader could take for syntax goes in quotes, where
    // both this reader and the peer read it as text.
    // (Line breaks, written "<br>", are no reason to quote.) A slash at an end reads as the
    // brackets of a slanted shape ("[/ ... /]").
    auto slanted = [](char c) { return c == '/' || c == '\\'; };
    // The syntax characters are looked up in label and not in text, because the break marks just
    // added to text contain angle brackets and would force quotes every time. An empty label is
    // never plain and comes out as a pair of quotes.
    bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ' && !slanted(text.front()) &&
                 !slanted(text.back()) &&
                 label.find_first_of("()[]{}|\"#;&<>`%@:=") == std::string_view::npos &&
                 label.find("--") == std::string_view::npos;
    if (plain) return text;
    // Inside quotes a quote ends the label and "#...;" reads as a character code: both are written
    // as codes, which every reader turns back into the character.
    std::string quoted = "\"";
    // A label a#35;b becomes a#35;35;b inside the quotes: only the hash is replaced, and a reader
    // turns the code back into it. A hash that starts no code stays as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted += "#quot;";
        else if (text[i] == '#' && startsCode(text, i))
            quoted += "#35;";
        else if (text[i] == '`' && (i == 0 || i + 1 == text.size()))
            quoted += "#96;"; // a label between backticks reads as Markdown
        else
            quoted += text[i];
    }
    return quoted + "\"";
}

std::string declarationText(std::string_view id, std::string_view label, NodeShape shape) {
    if (label == id && shape == NodeShape::rounded) return std::string(id);
    ShapeBrackets b = brackets(shape);
    return std::string(id) + std::string(b.opening) + quotedLabel(label) + std::string(b.closing);
}

// Uses the same id rule as the parser, so a subgraph without a name can be found by its generated
// id. The first match wins.
std::optional<size_t> subgraphLineIndex(std::string_view groupID, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (isSubgraphLine(lines[i]) && subgraphID(lines, i) == groupID) return i;
    return std::nullopt;
}

// Takes the step from the first subgraph whose next line is indented deeper: indents 4 and 8 give
// 4. A subgraph followed directly by its "end" at the same indent gives 0 and is passed over.
// Falls back to 2.
int64_t indentStep(const std::vector<std::string>& lines) {
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!isSubgraphLine(lines[i]) || trim(lines[i + 1]).empty()) continue;
        int64_t step = indentWidth(lines[i + 1]) - indentWidth(lines[i]);
        if (step > 0) return step;
    }
    return 2;
}

std::optional<size_t> headerLineIndex(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (isHeaderLine(lines[i])) return i;
    return std::nullopt;
}

// Tracks nesting so that lines inside subgraphs do not count, and takes the indent of the first
// other line outside them. A stray "end" cannot push the depth below 0, which would hide the
// top-level lines after it.
int64_t topLevelIndent(const std::vector<std::string>& lines) {
    int64_t depth = 0;
    for (const std::string& line : lines) {
        std::string t = lowerTrim(line);
        if (isSubgraphLine(line)) {
            ++depth;
            continue;
        }
        if (t == "end") {
            depth = std::max<int64_t>(depth - 1, 0);
            continue;
        }
        if (depth == 0 && !t.empty() && !isHeaderLine(line)) return indentWidth(line);
    }
    return 2;
}

// An absent group means the top level. The caller's lines are never changed, since all edits go to
// a copy. A node without a declaration line of its own, for instance one named only in edges,
// simply gains one.
std::optional<std::vector<std::string>> moveNode(const std::vector<std::string>& lines,
                                                 std::string_view nodeID, std::string_view label,
                                                 NodeShape shape, const std::optional<std::string>& group) {
    if (nodeID.empty()) return std::nullopt;
    Diagram before = FlowchartParser::parse(lines);
    std::vector<std::string> next = lines;
    std::string declaration = declarationText(nodeID, label, shape);
    if (auto old = declarationLineIndex(nodeID, next)) {
        // Keep the class the old line gave the node.
        if (auto className = parseNodeShapeAndLabel(trim(next[*old])).className)
            declaration += ":::" + *className;
        // Must come before the subgraph or header lookup, since removing a line above the target
        // shifts its index. The class has to be read first, while the old line still exists.
        next.erase(next.begin() + static_cast<ptrdiff_t>(*old));
    }
    size_t at = 0;
    std::string indent;
    if (group) {
        auto subgraph = subgraphLineIndex(*group, next);
        if (!subgraph) return std::nullopt;
        at = *subgraph + 1;
        // One step deeper than the subgraph line itself: an indent of 4 and a step of 2 give 6
        // spaces.
        indent = spaces(indentWidth(next[*subgraph]) + indentStep(next));
    } else {
        auto header = headerLineIndex(next);
        if (!header) return std::nullopt;
        at = *header + 1;
        indent = spaces(topLevelIndent(next));
    }
    next.insert(next.begin() + static_cast<ptrdiff_t>(at), indent + declaration);

    Diagram after = FlowchartParser::parse(next);
    const Node* moved = findNode(after, nodeID);
    // Other lines can also affect which group the parser gives a node, so the position of the new
    // line alone does not prove the move worked.
    if (!moved || moved->groupID != group) return std::nullopt;
    // A node the parser already knew keeps the count, and a new one adds exactly one: 5 nodes stay
    // 5 or become 6. Any other total, or a changed edge count, means the edit altered something
    // besides this node.
    size_t expectedNodes = before.nodes.size() + (findNode(before, nodeID) ? 0 : 1);
    if (after.nodes.size() != expectedNodes || after.edges.size() != before.edges.size()) return std::nullopt;
    return next;
}

} // namespace tarlo::FlowchartGroupEditor
