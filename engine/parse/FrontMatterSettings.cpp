#include "engine/parse/FrontMatterSettings.h"

#include "engine/parse/ConfigurationKeys.h"

namespace tarlo {

std::vector<std::pair<std::string, std::string>> frontMatterSettings(const std::vector<std::string>& lines,
                                                                     std::string_view section) {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const ConfigurationKey& key : configurationKeys(lines)) {
        // Only the section's own keys under the block's wrapper: a theme's «radar:» is no radar
        // setting.
        if (key.path.size() != 3 || key.path[1] != section || !key.value) continue;
        ConfigurationKey wrapper = key;
        wrapper.path.resize(1);
        if (isConfigurationWrapper(wrapper)) settings.emplace_back(key.path[2], *key.value);
    }
    return settings;
}

} // namespace tarlo
