#include "app/theme/TarloTheme.h"

#include "app/theme/Appearance.h"
#include "app/theme/HexColor.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <filesystem>
#include <set>

namespace tarlo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxCandidates = 64;
// A palette file is a few lines; the cap keeps a hostile file from exhausting memory.
constexpr size_t kMaxConfigBytes = 1 << 20;

ThemeColor both(const QColor& c) {
    return {c, c};
}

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
            if (!line.empty()) lines.push_back(toUtf8(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(toUtf8(line));
    return lines;
}

std::optional<std::string> readConfig(const std::string& path) {
    try {
        std::string text = readRegularFile(path, kMaxConfigBytes);
        if (!isValidUtf8(text)) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
    std::optional<std::string> file = findPaletteConfig(path);
    if (!file) return TarloTheme();
    std::optional<std::string> text = readConfig(*file);
    if (!text) return TarloTheme();
    return TarloTheme(parsePaletteConfig(*text));
}

std::vector<std::string> paletteConfigCandidates(const std::string& path) {
    std::error_code ec;
    fs::path start = fs::absolute(fs::path(path), ec);
    if (ec) return {};
    fs::path folder = fs::is_directory(start, ec) ? start : start.parent_path();
    folder = folder.lexically_normal();
    std::vector<std::string> candidates;
    std::set<std::string> visited;
    while (candidates.size() < kMaxCandidates) {
        std::string key = folder.string();
        if (key.size() > 1 && key.back() == '/') key.pop_back();
        if (!visited.insert(key).second) break;
        candidates.push_back((fs::path(key) / "tarlo.config").string());
        if (fs::exists(fs::path(key) / ".git", ec)) break;
        fs::path parent = fs::path(key).parent_path();
        if (parent.string() == key) break;
        folder = parent.lexically_normal();
    }
    return candidates;
}

std::optional<std::string> findPaletteConfig(const std::string& path) {
    for (const std::string& candidate : paletteConfigCandidates(path)) {
        std::error_code ec;
        if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found && !ec) return candidate;
    }
    return std::nullopt;
}

ColorPalette parsePaletteConfig(std::string_view text) {
    ColorPalette colors;
    const ColorPalette& builtin = builtinNamedColors();
    for (const std::string& raw : paletteLines(text)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = lowercased(trim(std::string_view(line).substr(0, eq)));
        if (name.empty()) continue;
        std::string_view value = std::string_view(line).substr(eq + 1);
        std::optional<std::string> word;
        std::u32string current;
        for (char32_t c : toUtf32(value)) {
            bool space = isTrimSpace(c) || isLineBreak(c) || c == ' ';
            if (space && !current.empty()) break;
            if (!space) current += c;
        }
        if (current.empty()) continue;
        std::string first = lowercased(toUtf8(current));
        if (first[0] == '#') {
            colors[name] = both(colorFromHex(first));
        } else if (auto it = builtin.find(first); it != builtin.end()) {
            colors[name] = it->second;
        }
    }
    return colors;
}

std::optional<std::string> readPaletteConfigText(const std::string& documentPath) {
    std::optional<std::string> file = findPaletteConfig(documentPath);
    if (!file) return std::nullopt;
    std::optional<std::string> text = readConfig(*file);
    if (!text || trimWithLineBreaks(*text).empty()) return std::nullopt;
    return text;
}

} // namespace tarlo
