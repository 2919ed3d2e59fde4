#include "engine/edit/EditSupport.h"

#include "engine/edit/LineRules.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo::editsupport {

bool holdsNoItem(std::string_view trimmed, std::string_view keyword) {
    if (isBlankOrCommentLine(trimmed)) return true;
    std::string low = lowercased(trimmed);
    std::string_view head = low;
    if (startsWith(head, keyword) && (head.size() == keyword.size() || head[keyword.size()] == ' '))
        return true;
    return startsWith(head, "title ") || startsWith(head, "section ");
}

std::vector<size_t> itemLineIndices(const std::vector<std::string>& lines, ItemLabelReader read) {
    std::vector<size_t> out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (read(lines[i])) out.push_back(i);
    return out;
}

std::vector<std::string> itemLabels(const std::vector<std::string>& lines, ItemLabelReader read) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (auto label = read(line)) out.push_back(std::move(*label));
    return out;
}

std::optional<std::vector<std::string>> relabelItem(int64_t index, std::string_view label,
                                                    const std::vector<std::string>& lines,
                                                    ItemLabelReader read) {
    if (index < 0 || !isSingleLineValue(label)) return std::nullopt;
    return replaceLineLabel(lines, itemLineIndices(lines, read), static_cast<size_t>(index), label);
}

} // namespace tarlo::editsupport
