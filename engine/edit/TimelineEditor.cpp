/*
 * Finds, moves and relabels the periods of a timeline body held as a list of lines. periodLabel
 * alone decides which lines are periods and is handed to the shared item helpers, so listing,
 * moving and renaming count the same ones. A move also asks periodBlockEnd how many lines travel
 * with the period.
 */
#include "engine/edit/TimelineEditor.h"

#include "engine/edit/EditSupport.h"
#include "engine/edit/ItemMoves.h"
#include "engine/edit/LineRules.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

// The first filled field wins: "2004 : Launch : Growth" gives "2004".
std::optional<std::string> TimelineEditor::periodLabel(std::string_view line) {
    std::string t = trim(line);
    if (startsWith(t, ":") || holdsNoItem(t, "timeline")) return std::nullopt;
    for (std::string_view field : split(t, ':')) {
        std::string label = trim(field);
        if (!label.empty()) return label;
    }
    return std::string();
}

std::vector<size_t> TimelineEditor::periodLineIndices(const std::vector<std::string>& lines) {
    return itemLineIndices(lines, periodLabel);
}

std::vector<std::string> TimelineEditor::periodLabels(const std::vector<std::string>& lines) {
    return itemLabels(lines, periodLabel);
}

// end advances only on a ":" line, so blanks and comments between continuation lines belong to the
// period, while those after the last one stay behind when it moves.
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
    return moveItem(
        from, to, periodLineIndices(lines), [&lines](size_t start) { return periodBlockEnd(start, lines); },
        lines);
}

std::optional<std::vector<std::string>> TimelineEditor::renamePeriod(int64_t index, std::string_view label,
                                                                     const std::vector<std::string>& lines) {
    return relabelItem(index, label, lines, periodLabel);
}

} // namespace tarlo
