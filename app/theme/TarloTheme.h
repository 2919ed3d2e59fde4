#pragma once
// The colour palette diagrams draw with: built-in named colours (light and dark), merged with
// the names a "tarlo.config" palette file beside or above the document defines.

#include "app/theme/ColorScheme.h"
#include "engine/io/PaletteFiles.h"

#include <QColor>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// One named colour in both appearances (equal for colours written in hexadecimal).
struct ThemeColor {
    QColor light;
    QColor dark;
    QColor in(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    bool operator==(const ThemeColor&) const = default;
};

using ColorPalette = std::map<std::string, ThemeColor>;

struct TarloTheme {
    ColorPalette palette; // lower-case name to colour

    // The built-in palette.
    TarloTheme();
    // The built-in palette with the overrides stored under their lower-cased names.
    explicit TarloTheme(const ColorPalette& overrides);

    // A colour word of a diagram: a palette name (trimmed, any case) or "#" hex; else none.
    std::optional<QColor> color(std::optional<std::string_view> name,
                                ColorScheme scheme = ColorScheme::light) const;

    // The palette for a document (or folder): its palette file merged over the built-in one.
    static TarloTheme load(const std::string& path);

    bool operator==(const TarloTheme&) const = default;
};

// The 19 built-in named colours.
const ColorPalette& builtinNamedColors();

// The colours a palette file's text defines; lines it cannot read are skipped.
ColorPalette parsePaletteConfig(std::string_view text);

// The 18 names the theme editor offers and the writer appends in ("grey" is only an alias).
const std::vector<std::string>& paletteColorNames();

// The palette file text with the overrides written in: lines of managed names rewritten as
// "name = #RRGGBB" (built-in names without an override dropped), every other line kept as it
// was, line ending included. An empty result means the file should be removed.
std::string writePaletteConfig(std::string_view current, const ColorPalette& overrides,
                               ColorScheme scheme = ColorScheme::light);

} // namespace tarlo
