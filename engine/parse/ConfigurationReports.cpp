/*
 * Turns the flat list of setting keys into a verdict per key and then into line reports. A key's
 * place in the tree is known only from its path and its position, so the list must keep written
 * order, with an object directly before its contents. Values are matched against what the
 * diagram's reader applies, objects take their verdict from the keys inside them, and whatever
 * stays unapplied gets a message.
 */
#include "engine/parse/ConfigurationReports.h"

#include <algorithm>

namespace tarlo {

namespace {

// The path must be strictly longer, so a repeated key or a second directive's "init" starts a
// subtree of its own.
bool isWithin(const ConfigurationKey& inner, const ConfigurationKey& outer) {
    return inner.inDirective == outer.inDirective && inner.path.size() > outer.path.size() &&
           std::equal(outer.path.begin(), outer.path.end(), inner.path.begin());
}

// The keys after keys[i] that lie within it: they follow it, in written order.
size_t pastSubtree(const std::vector<ConfigurationKey>& keys, size_t i) {
    // For config, config.pie, config.pie.textPosition, title, starting at 0 gives 3, one past the
    // last key inside.
    size_t j = i + 1;
    while (j < keys.size() && isWithin(keys[j], keys[i])) ++j;
    return j;
}

bool takesValue(const ConfigurationKey& key, const AppliedSettings& applied) {
    if (!key.value) return false;
    if (!key.inDirective && key.path.size() == 1 && key.path[0] == "title") return applied.drawsTitle;
    // isConfigurationWrapper accepts only one-name paths, hence the shortened copy.
    ConfigurationKey wrapper = key;
    wrapper.path.resize(1);
    // Exactly wrapper, section and key, case-sensitive: config.pie.textPosition matches section
    // "pie", while pie.textPosition without a wrapper does not.
    return key.path.size() == 3 && isConfigurationWrapper(wrapper) && key.path[1] == applied.section &&
           std::find(applied.keys.begin(), applied.keys.end(), key.path[2]) != applied.keys.end();
}

// Settings of looks Tarlo draws in its own way.
bool isThemeKey(const ConfigurationKey& key) {
    const std::string name = configurationKeyName(key);
    const std::string first = name.substr(0, name.find('.'));
    for (std::string_view theme :
         {"theme", "themeVariables", "themeCSS", "darkMode", "fontFamily", "fontSize", "look"})
        if (first == theme) return true;
    return false;
}

std::string messageFor(const ConfigurationKey& key) {
    const std::string name = configurationKeyName(key);
    if (!key.inDirective && key.path.size() == 1 && key.path[0] == "title" && key.value)
        return "the `title` here is read and not drawn — the diagram's own title line is drawn";
    std::string message = key.value ? "the setting `" + name + "` is read and not applied"
                                    : "`" + name + "` is read, and nothing in it is applied";
    // Only the top theme key carries the hint; themeVariables.primaryColor gets the plain message.
    if (isThemeKey(key) && name.find('.') == std::string::npos)
        message += " — Tarlo uses its own theme (set colors with `style` / `classDef`, or a `tarlo.config`)";
    return message;
}

} // namespace

std::vector<bool> appliedKeys(const std::vector<ConfigurationKey>& keys, const AppliedSettings& applied) {
    std::vector<bool> taken(keys.size(), false);
    for (size_t i = 0; i < keys.size(); ++i) taken[i] = takesValue(keys[i], applied);
    // An object is applied when anything within it is; the innermost are settled first.
    for (size_t i = keys.size(); i-- > 0;)
        for (size_t j = i + 1, end = pastSubtree(keys, i); j < end && !taken[i]; ++j) taken[i] = taken[j];
    return taken;
}

LineReports configurationReports(const std::vector<ConfigurationKey>& keys, const AppliedSettings& applied) {
    const std::vector<bool> taken = appliedKeys(keys, applied);
    LineReports reports;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (taken[i]) continue;
        const size_t end = pastSubtree(keys, i);
        // Nothing inside an unapplied object is applied, so a key on the same line speaks for it:
        // an init holding theme on one line yields one report, for theme.
        const bool saidWithin =
            std::any_of(keys.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        keys.begin() + static_cast<std::ptrdiff_t>(end),
                        [&](const ConfigurationKey& k) { return k.line == keys[i].line; });
        if (!saidWithin) reportNotDrawn(&reports, keys[i].line, messageFor(keys[i]));
    }
    return reports;
}

} // namespace tarlo
