// Writing colour overrides back into a palette file without losing the user's own lines.
#include "app/theme/TarloTheme.h"

#include "app/theme/HexColor.h"
#include "engine/text/Text.h"

#include <set>

namespace tarlo {

namespace {

// Put in just when a file is started from nothing; a file that already has text keeps its own
// first lines.
const char* const header = "# tarlo.config — palette overrides (name = #hex). Managed by Tarlo; edit freely.";

std::string entryLine(const std::string& name, const ThemeColor& color, ColorScheme scheme) {
    // One line holds one value, so a colour that differs between light and dark is written as its
    // value for this scheme.
    return name + " = " + hexString(color.in(scheme));
}

std::string joined(const std::vector<std::string>& lines, bool finalLineFeed) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    if (finalLineFeed) text += '\n';
    return text;
}

} // namespace

// This order is also the order of new lines in a palette file and of the rows in the theme editor.
const std::vector<std::string>& paletteColorNames() {
    static const std::vector<std::string> names = {
        "red",    "orange", "yellow", "green", "mint",  "teal",  "cyan",    "blue",      "indigo",
        "purple", "pink",   "brown",  "gray",  "black", "white", "primary", "secondary", "accent"};
    return names;
}

// Blank text gets a fresh file. Otherwise the existing lines are walked once, and overrides that
// found no line are appended.
std::string writePaletteConfig(std::string_view current, const ColorPalette& overrides, ColorScheme scheme) {
    if (trimWithLineBreaks(current).empty()) {
        std::vector<std::string> lines;
        for (const std::string& name : paletteColorNames()) {
            if (auto it = overrides.find(name); it != overrides.end())
                lines.push_back(entryLine(name, it->second, scheme));
        }
        if (lines.empty()) return {};
        lines.insert(lines.begin(), header);
        return joined(lines, true);
    }

    bool endsInLineFeed = current.ends_with('\n');
    std::vector<std::string> pieces;
    for (std::string_view piece : split(current, '\n', /*dropEmpty=*/false)) pieces.emplace_back(piece);
    // Text ending in a line feed splits into one empty piece too many: "a\n" gives "a" and "".
    // Left in, it would add a blank line at each write.
    if (endsInLineFeed && !pieces.empty() && pieces.back().empty()) pieces.pop_back();

    // The overrides that have no line yet; a name leaves the set when its line is written.
    std::set<std::string> toWrite;
    for (const auto& [name, color] : overrides) toWrite.insert(name);
    const ColorPalette& builtin = builtinNamedColors();
    std::vector<std::string> lines;
    for (std::string& line : pieces) {
        std::string trimmed = trim(line);
        size_t eq = trimmed.find('=');
        // The line itself is moved, not its trimmed copy, so indentation and a carriage return at
        // its end survive.
        if (trimmed.empty() || trimmed[0] == '#' || eq == std::string::npos) {
            lines.push_back(std::move(line));
            continue;
        }
        std::string name = lowercased(trim(std::string_view(trimmed).substr(0, eq)));
        // erase() succeeds just once for a name. With red overridden as #FF0000, "Red = blue"
        // becomes "red = #FF0000", and a second "red = #00FF00" further down goes to the next
        // branch.
        if (toWrite.erase(name)) {
            lines.push_back(entryLine(name, overrides.at(name), scheme));
        } else if (overrides.count(name) || builtin.count(name)) {
            // A later duplicate of a rewritten name would win over the edit when read, and a
            // built-in name without an override was reset: both go.
            continue;
        } else {
            lines.push_back(std::move(line));
        }
    }
    for (const std::string& name : paletteColorNames()) {
        if (toWrite.count(name)) lines.push_back(entryLine(name, overrides.at(name), scheme));
    }
    if (lines.empty()) return {};
    return joined(lines, endsInLineFeed);
}

} // namespace tarlo
