#include "engine/parse/FrontMatterSettings.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

namespace tarlo {

std::vector<std::pair<std::string, std::string>> frontMatterSettings(const std::vector<std::string>& lines,
                                                                     std::string_view section) {
    std::vector<std::pair<std::string, std::string>> settings;
    const auto block = frontMatterLines(lines);
    if (!block) return settings;
    constexpr size_t kOutside = std::string::npos;
    size_t under = kOutside; // the indentation of the section's line while its settings are read
    const std::string heading = std::string(section) + ":";
    for (size_t i = block->first + 1; i < block->second; ++i) {
        const std::string& line = lines[i];
        const std::string t = trim(line);
        if (t.empty()) continue;
        const size_t indent = line.find_first_not_of(" \t");
        if (under != kOutside && indent <= under) under = kOutside;
        if (under == kOutside) {
            if (t == heading) under = indent;
            continue;
        }
        const size_t colon = t.find(':');
        if (colon == std::string::npos) continue;
        std::string value = unquote(trim(std::string_view(t).substr(colon + 1)));
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        settings.emplace_back(trim(std::string_view(t).substr(0, colon)), std::move(value));
    }
    return settings;
}

} // namespace tarlo
