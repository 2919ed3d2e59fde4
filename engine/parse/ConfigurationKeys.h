#pragma once
// The settings a diagram body writes before its header: the keys of its leading "---" block and
// of its «%%{ … }%%» directives, each with the line it is written on, so that every key can be
// applied or accounted for.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct ConfigurationKey {
    // The names from the block's top, as written and unquoted: {"config", "pie", "textPosition"}
    // in a "---" block, {"init", "theme"} in a directive.
    std::vector<std::string> path;
    std::optional<std::string> value; // unquoted; none for an object of further keys
    size_t line = 0;                  // index into the body's lines
    bool inDirective = false;
    bool operator==(const ConfigurationKey&) const = default;
};

// Every key, the "---" block's first, then each directive's, each in written order.
std::vector<ConfigurationKey> configurationKeys(const std::vector<std::string>& lines);

// The first line of each "---" block or directive too large or too deeply nested to read; none of
// its keys is among configurationKeys.
std::vector<size_t> refusedConfiguration(const std::vector<std::string>& lines);
// What such a block is expected to be, as a line report says it.
std::string refusedConfigurationExpectation();

// The names of a key below its block's wrapper ("config", "init", "initialize"), joined by dots.
std::string configurationKeyName(const ConfigurationKey& key);

// Whether the key is a block's wrapper: "config" in a "---" block, "init" or "initialize" in a
// directive.
bool isConfigurationWrapper(const ConfigurationKey& key);

} // namespace tarlo
