#include "engine/edit/TimelineEditor.h"

#include "engine/edit/ItemMoves.h"
#include "engine/edit/LineRules.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo {

std::optional<std::string> TimelineEditor::periodLabel(std::string_view line) {
    std::string t = trim(line);
    if (isBlankOrCommentLine(t) || startsWith(t, ":")) return std::nullopt;
    std::string low = lowercased(t);
    if (low == "timeline" || startsWith(low, "timeline ") || startsWith(low, "title ") ||
        startsWith(low, "section "))
        return std::nullopt;
    for (std::string_view field : split(t, ':')) {
        std::string label = trim(field);
        if (!label.empty()) return label;
    }
    return std::string();
}

std::vector<size_t> TimelineEditor::periodLineIndices(const std::vector<std::string>& lines) {
    std::vector<size_t> out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (periodLabel(lines[i])) out.push_back(i);
    return out;
}

std::vector<std::string> TimelineEditor::periodLabels(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (auto label = periodLabel(line)) out.push_back(std::move(*label));
    return out;
}

size_t TimelineEditor::periodBlockEnd(size_t start, const std::vector<std::string>& lines) {
    size_t end = start + 1;
    for (size_t i = start + 1; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (isBlankOrCommentLine(t)) continue;
        if (!startsWith(t, ":")) break;
        end = i + 1;
    }
    return end;
}

std::optional<std::vector<std::string>> TimelineEditor::movePeriod(int64_t from, int64_t to,
                                                                   const std::vector<std::string>& lines) {
    return moveItem(from, to, periodLineIndices(lines),
                    [&lines](size_t start) { return periodBlockEnd(start, lines); }, lines);
}

std::optional<std::vector<std::string>> TimelineEditor::renamePeriod(int64_t index, std::string_view label,
                                                                     const std::vector<std::string>& lines) {
    if (index < 0 || !isSingleLineValue(label)) return std::nullopt;
    return replaceLineLabel(lines, periodLineIndices(lines), static_cast<size_t>(index), label);
}

} // namespace tarlo
