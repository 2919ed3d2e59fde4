#include "engine/edit/JourneyEditor.h"

#include "engine/edit/ItemMoves.h"
#include "engine/edit/LineRules.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo {

std::optional<std::string> JourneyEditor::stepLabel(std::string_view line) {
    std::string t = trim(line);
    if (isBlankOrCommentLine(t)) return std::nullopt;
    std::string low = lowercased(t);
    if (low == "journey" || startsWith(low, "journey ") || startsWith(low, "title ") || startsWith(low, "section "))
        return std::nullopt;
    std::string label = trim(std::string_view(t).substr(0, t.find(':')));
    if (label.empty()) return std::nullopt;
    return label;
}

std::vector<size_t> JourneyEditor::stepLineIndices(const std::vector<std::string>& lines) {
    std::vector<size_t> out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (stepLabel(lines[i])) out.push_back(i);
    return out;
}

std::vector<std::string> JourneyEditor::stepLabels(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (auto label = stepLabel(line)) out.push_back(std::move(*label));
    return out;
}

std::optional<std::vector<std::string>> JourneyEditor::moveStep(int64_t from, int64_t to,
                                                                const std::vector<std::string>& lines) {
    return moveItem(from, to, stepLineIndices(lines), [](size_t start) { return start + 1; }, lines);
}

std::optional<std::vector<std::string>> JourneyEditor::renameStep(int64_t index, std::string_view label,
                                                                  const std::vector<std::string>& lines) {
    if (index < 0 || !isSingleLineValue(label)) return std::nullopt;
    return replaceLineLabel(lines, stepLineIndices(lines), static_cast<size_t>(index), label);
}

} // namespace tarlo
