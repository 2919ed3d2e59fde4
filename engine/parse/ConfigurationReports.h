#pragma once
// What a body's settings come to: the keys its kind's reader applies stay silent; every other key
// (read and not applied, or unknown) is reported once, on its line, by name.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parse/ConfigurationKeys.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

// The settings a kind's reader applies: the keys of its own section, and whether the "---"
// block's «title:» is drawn (it is not when the body names a title of its own).
struct AppliedSettings {
    std::string_view section;
    std::initializer_list<std::string_view> keys;
    bool drawsTitle = true;
};

// Whether each key (of configurationKeys) is applied: a value the reader takes, or an object that
// holds one.
std::vector<bool> appliedKeys(const std::vector<ConfigurationKey>& keys, const AppliedSettings& applied);

// One not-drawn report per key that is not applied; an object whose keys are reported on its own
// line is said once, by them.
LineReports configurationReports(const std::vector<ConfigurationKey>& keys, const AppliedSettings& applied);

} // namespace tarlo
