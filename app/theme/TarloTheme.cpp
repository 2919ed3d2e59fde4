/*
 * Builds the table of named colours and turns palette text into overrides for it. load() fetches
 * the text, parsePaletteConfig() reads it line by line, and the constructor lays the result over a
 * copy of the built-in table. Names are lower-cased both when stored and when looked up, which is
 * what makes the lookup ignore case.
 */
#include "app/theme/TarloTheme.h"

#include "app/theme/Appearance.h"
#include "app/theme/HexColor.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

ThemeColor both(const QColor& c) {
    return {c, c};
}

// The pointer to member picks the same field from the light and the dark appearance, so one call
// fills both halves.
ThemeColor system(QColor Appearance::*member) {
    return {Appearance::of(ColorScheme::light).*member, Appearance::of(ColorScheme::dark).*member};
}

// Lines at every line break (CR LF as one); empty lines dropped.
std::vector<std::string> paletteLines(std::string_view text) {
    std::vector<std::string> lines;
    std::u32string line;
    std::u32string all = toUtf32(text);
    for (char32_t c : all) {
        if (isLineBreak(c)) {
            // The empty line between CR and LF is dropped here, so "a\r\nb" gives "a" and "b".
            if (!line.empty()) lines.push_back(toUtf8(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(toUtf8(line));
    return lines;
}

} // namespace

const ColorPalette& builtinNamedColors() {
    static const ColorPalette colors = [] {
        ColorPalette p;
        p["red"] = system(&Appearance::red);
        p["orange"] = system(&Appearance::orange);
        p["yellow"] = system(&Appearance::yellow);
        p["green"] = system(&Appearance::green);
        p["mint"] = system(&Appearance::mint);
        p["teal"] = system(&Appearance::teal);
        p["cyan"] = system(&Appearance::cyan);
        p["blue"] = system(&Appearance::blue);
        p["indigo"] = system(&Appearance::indigo);
        p["purple"] = system(&Appearance::purple);
        p["pink"] = system(&Appearance::pink);
        p["brown"] = system(&Appearance::brown);
        p["gray"] = system(&Appearance::gray);
        // A copy, so an override of "gray" alone leaves "grey" at the built-in colour.
        p["grey"] = p["gray"];
        p["black"] = both(QColor(0, 0, 0));
        p["white"] = both(QColor(255, 255, 255));
        p["primary"] = system(&Appearance::primary);
        p["secondary"] = system(&Appearance::secondary);
        p["accent"] = system(&Appearance::accent);
        return p;
    }();
    return colors;
}

TarloTheme::TarloTheme() : palette(builtinNamedColors()) {}

TarloTheme::TarloTheme(const ColorPalette& overrides) : palette(builtinNamedColors()) {
    // Names that differ just in case fall on one entry, where the later in map order wins.
    for (const auto& [name, color] : overrides) palette[lowercased(name)] = color;
}

std::optional<QColor> TarloTheme::color(std::optional<std::string_view> name, ColorScheme scheme) const {
    if (!name) return std::nullopt;
    std::string key = lowercased(trim(*name));
    if (key.empty()) return std::nullopt;
    if (auto it = palette.find(key); it != palette.end()) return it->second.in(scheme);
    if (key[0] == '#') return colorFromHex(key);
    return std::nullopt;
}

TarloTheme TarloTheme::load(const std::string& path) {
    std::optional<std::string> text = readPaletteConfigText(path);
    return text ? TarloTheme(parsePaletteConfig(*text)) : TarloTheme();
}

ColorPalette parsePaletteConfig(std::string_view text) {
    ColorPalette colors;
    const ColorPalette& builtin = builtinNamedColors();
    for (const std::string& raw : paletteLines(text)) {
        std::string line = trim(raw);
        // A "#" at the start of a line marks a comment; after the "=" it starts a colour.
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = lowercased(trim(std::string_view(line).substr(0, eq)));
        if (name.empty()) continue;
        std::string_view value = std::string_view(line).substr(eq + 1);
        std::optional<std::string> word;
        std::u32string current;
        // Takes the first word of the value: spaces before it are skipped, and the first space
        // after it ends the loop. " #F80 warm" gives "#F80".
        for (char32_t c : toUtf32(value)) {
            bool space = isTrimSpace(c) || isLineBreak(c) || c == ' ';
            if (space && !current.empty()) break;
            if (!space) current += c;
        }
        if (current.empty()) continue;
        std::string first = lowercased(toUtf8(current));
        if (first[0] == '#') {
            // A name given twice keeps its last readable value, as each assignment replaces the
            // one before.
            colors[name] = both(colorFromHex(first));
        } else if (auto it = builtin.find(first); it != builtin.end()) {
            // The word is looked up among the built-in colours, not those read so far: after "red
            // = #00f", "accent = red" still takes the built-in red, with its light and dark
            // values.
            colors[name] = it->second;
        }
    }
    return colors;
}

} // namespace tarlo
