#include "engine/edit/MindMapEditor.h"

#include <algorithm>

#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

size_t indentation(std::string_view line) {
    return graphemeCount(leadingWhitespace(line));
}

std::optional<std::string> nodeID(std::string_view line) {
    std::string t = trim(line);
    if (t.empty() || startsWith(t, "%%")) return std::nullopt;
    std::string low = lowercased(t);
    if (startsWith(low, "mindmap") || startsWith(low, "conceptmap") || MindMapEditor::isLinkLine(t))
        return std::nullopt;
    NodeSpec spec = parseNodeShapeAndLabel(t);
    return spec.id.empty() ? spec.label : spec.id;
}

bool isNodeLine(std::string_view line) {
    return nodeID(line).has_value();
}

// The first node line after line whose indentation is not deeper (or the end).
size_t scanEnd(size_t line, const std::vector<std::string>& lines) {
    size_t depth = indentation(lines[line]);
    for (size_t i = line + 1; i < lines.size(); ++i)
        if (isNodeLine(lines[i]) && indentation(lines[i]) <= depth) return i;
    return lines.size();
}

// The character the outline indents with: a tab when its first indented node line starts
// with one, else a space.
char indentCharacter(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (isNodeLine(line) && !line.empty() && (line[0] == '\t' || line[0] == ' ')) return line[0];
    return ' ';
}

// A block line moved to another depth. The block's first line takes the new parent's own
// indentation plus one unit; deeper lines keep what they had beyond it, so the outline's
// indentation characters survive the move. A line shallower than the block's first line gets
// a plain run of the outline's indentation character.
std::string reindented(std::string_view line, const std::string& base, size_t depth, int64_t delta,
                       char fill) {
    std::string lead = leadingWhitespace(line);
    size_t k = graphemeCount(lead);
    if (k >= depth) return base + lead.substr(depth) + std::string(line.substr(lead.size()));
    auto width = static_cast<int64_t>(k) + delta;
    return std::string(static_cast<size_t>(std::max<int64_t>(0, width)), fill) +
           std::string(line.substr(lead.size()));
}

} // namespace

bool MindMapEditor::isLinkLine(std::string_view line) {
    for (std::string_view arrow : {"-->", "---", "->"}) {
        size_t at = line.find(arrow);
        if (at == std::string_view::npos) continue;
        if (!trim(line.substr(0, at)).empty() && !trim(line.substr(at + arrow.size())).empty()) return true;
    }
    return false;
}

std::optional<size_t> MindMapEditor::lineIndex(std::string_view id, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (nodeID(lines[i]) == id) return i;
    return std::nullopt;
}

int64_t MindMapEditor::indentUnit(const std::vector<std::string>& lines) {
    std::optional<size_t> previous;
    std::optional<size_t> unit;
    for (const std::string& line : lines) {
        if (!isNodeLine(line)) continue;
        size_t depth = indentation(line);
        if (previous && depth > *previous)
            unit = std::min(unit.value_or(depth - *previous), depth - *previous);
        previous = depth;
    }
    return static_cast<int64_t>(unit.value_or(2));
}

std::vector<size_t> MindMapEditor::childLineIndices(size_t line, const std::vector<std::string>& lines) {
    std::vector<size_t> children;
    if (line >= lines.size()) return children;
    size_t end = scanEnd(line, lines);
    std::optional<size_t> childDepth;
    for (size_t i = line + 1; i < end; ++i) {
        if (!isNodeLine(lines[i])) continue;
        size_t depth = indentation(lines[i]);
        if (!childDepth) childDepth = depth;
        if (depth == *childDepth) children.push_back(i);
    }
    return children;
}

size_t MindMapEditor::subtreeEnd(size_t line, const std::vector<std::string>& lines) {
    if (line >= lines.size()) return lines.size();
    return scanEnd(line, lines);
}

std::optional<MindMapEditor::DropTarget> MindMapEditor::placement(std::string_view id,
                                                                  const std::vector<std::string>& lines) {
    std::optional<size_t> node = lineIndex(id, lines);
    if (!node) return std::nullopt;
    size_t depth = indentation(lines[*node]);
    for (size_t i = *node; i-- > 0;) {
        if (!isNodeLine(lines[i]) || indentation(lines[i]) >= depth) continue;
        std::vector<size_t> children = childLineIndices(i, lines);
        auto at = std::find(children.begin(), children.end(), *node);
        if (at == children.end()) return std::nullopt;
        return DropTarget{*nodeID(lines[i]), at - children.begin(), std::nullopt};
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> MindMapEditor::moveNode(std::string_view id,
                                                                const DropTarget& destination,
                                                                const std::vector<std::string>& lines) {
    if (id == destination.parentID) return std::nullopt;
    std::optional<size_t> node = lineIndex(id, lines);
    if (!node) return std::nullopt;
    size_t n = *node, e = subtreeEnd(n, lines);
    // Blank lines closing the subtree stay where they are; comments and links move with it.
    while (e > n + 1 && trim(lines[e - 1]).empty()) --e;
    std::optional<size_t> parent = lineIndex(destination.parentID, lines);
    if (!parent || (n <= *parent && *parent < e)) return std::nullopt;
    int64_t index = destination.index;
    if (auto current = placement(id, lines);
        current && current->parentID == destination.parentID && index > current->index)
        --index;
    int64_t unit = indentUnit(lines);

    std::vector<std::string> rest;
    rest.reserve(lines.size());
    rest.insert(rest.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
    rest.insert(rest.end(), lines.begin() + static_cast<std::ptrdiff_t>(e), lines.end());
    size_t p = *parent < n ? *parent : *parent - (e - n);

    size_t depth = indentation(lines[n]);
    int64_t delta = static_cast<int64_t>(indentation(rest[p])) + unit - static_cast<int64_t>(depth);
    char fill = indentCharacter(lines);
    std::string base = leadingWhitespace(rest[p]) + std::string(static_cast<size_t>(unit), fill);
    std::vector<std::string> block;
    for (size_t i = n; i < e; ++i)
        block.push_back(delta == 0 ? lines[i] : reindented(lines[i], base, depth, delta, fill));

    std::vector<size_t> children = childLineIndices(p, rest);
    size_t at;
    if (index <= 0 || children.empty())
        at = p + 1;
    else if (static_cast<uint64_t>(index) < children.size())
        at = children[static_cast<size_t>(index)];
    else
        at = subtreeEnd(children.back(), rest);
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    return rest;
}

} // namespace tarlo
