/*
 * Reorders the members written inside a class or ER block. moveMember gets the block's lines from
 * memberBlockRange, picks those that count as members, and permutes their texts among the same
 * line positions. Other lines in the block therefore stay where they are, and the line count does
 * not change.
 */
#include "engine/edit/GraphMemberEditor.h"

#include <algorithm>

#include "engine/edit/LineRules.h"
#include "engine/parse/GraphParser.h"
#include "engine/text/Text.h"

namespace tarlo::GraphMemberEditor {

namespace {

std::string withoutBraces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '{') out += c;
    return out;
}

// The id a line opens a block for, or nothing.
std::optional<std::string> blockID(std::string_view line, DiagramKind kind) {
    std::string t = trim(line);
    if (kind == DiagramKind::classDiagram) {
        if (!startsWith(lowercased(t), "class ")) return std::nullopt;
        std::string rest = trim(std::string_view(t).substr(6));
        // A closing brace on the same line leaves no block open, so class A {} has no member lines
        // below it.
        if (rest.find('{') == std::string::npos || rest.find('}') != std::string::npos) return std::nullopt;
        return GraphParser::normalizeID(withoutBraces(rest));
    }
    size_t brace = t.find('{');
    // A line with -- or .. is a relation, where { is a cardinality mark, as in A ||--o{ B.
    if (brace == std::string::npos || t.find("--") != std::string::npos ||
        t.find("..") != std::string::npos || t.find('}') != std::string::npos)
        return std::nullopt;
    return GraphParser::normalizeID(std::string_view(t).substr(0, brace));
}

} // namespace

std::optional<std::pair<size_t, size_t>> memberBlockRange(std::string_view id, DiagramKind kind,
                                                          const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isBlankOrCommentLine(lines[i])) continue;
        auto opened = blockID(lines[i], kind);
        if (!opened) continue;
        // end is the line of the closing brace, exclusive; without one the block runs to the end
        // of the lines.
        size_t end = i + 1;
        while (end < lines.size() && !startsWith(trim(lines[end]), "}")) ++end;
        if (*opened == id) return std::pair{i + 1, end};
        // Skips the body, so member lines are not tested as block openers.
        i = end;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> moveMember(const std::vector<std::string>& lines, std::string_view id,
                                                   DiagramKind kind, int64_t from, int64_t to) {
    if (kind != DiagramKind::classDiagram && kind != DiagramKind::er) return std::nullopt;
    auto block = memberBlockRange(id, kind, lines);
    if (!block) return std::nullopt;
    std::vector<size_t> members;
    for (size_t i = block->first; i < block->second; ++i) {
        // In a class any non-blank line counts as a member, while an ER line must parse as an
        // attribute; from and to index this list, not the lines.
        bool member =
            kind == DiagramKind::classDiagram
                ? !trim(lines[i]).empty()
                : !isBlankOrCommentLine(lines[i]) && GraphParser::parseERAttribute(lines[i]).has_value();
        if (member) members.push_back(i);
    }
    int64_t n = static_cast<int64_t>(members.size());
    if (from < 0 || from >= n) return std::nullopt;
    // Only the target is clamped, so a drop beyond either end lands on the first or last place.
    int64_t target = std::clamp<int64_t>(to, 0, n - 1);
    if (target == from) return lines;
    std::vector<std::string> texts;
    for (size_t i : members) texts.push_back(lines[i]);
    std::string moved = texts[static_cast<size_t>(from)];
    // The target is the place after removal: moving 0 to 2 in a, b, c leaves b, c and then gives
    // b, c, a.
    texts.erase(texts.begin() + from);
    texts.insert(texts.begin() + target, moved);
    std::vector<std::string> next = lines;
    for (size_t k = 0; k < members.size(); ++k) next[members[k]] = texts[k];
    return next;
}

} // namespace tarlo::GraphMemberEditor
