#include "engine/edit/JourneyEditor.h"

#include "engine/edit/EditSupport.h"
#include "engine/edit/ItemMoves.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

std::optional<std::string> JourneyEditor::stepLabel(std::string_view line) {
    std::string t = trim(line);
    if (holdsNoItem(t, "journey")) return std::nullopt;
    std::string label = trim(std::string_view(t).substr(0, t.find(':')));
    if (label.empty()) return std::nullopt;
    return label;
}

std::vector<size_t> JourneyEditor::stepLineIndices(const std::vector<std::string>& lines) {
    return itemLineIndices(lines, stepLabel);
}

std::vector<std::string> JourneyEditor::stepLabels(const std::vector<std::string>& lines) {
    return itemLabels(lines, stepLabel);
}

std::optional<std::vector<std::string>> JourneyEditor::moveStep(int64_t from, int64_t to,
                                                                const std::vector<std::string>& lines) {
    return moveItem(
        from, to, stepLineIndices(lines), [](size_t start) { return start + 1; }, lines);
}

std::optional<std::vector<std::string>> JourneyEditor::renameStep(int64_t index, std::string_view label,
                                                                  const std::vector<std::string>& lines) {
    return relabelItem(index, label, lines, stepLabel);
}

} // namespace tarlo
