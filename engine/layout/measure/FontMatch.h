#pragma once
// How the measurer finds a style's font through fontconfig, shared with the saved font choices.

#include "engine/layout/measure/TextMeasuring.h"

#include <fontconfig/fontconfig.h>

#include <string>

namespace tarlo {

struct FontFile {
    std::string path;
    int index = 0;
};

// A face's file and index; false when it names no file.
bool fileOf(FcPattern* font, FontFile& out);
// A face's first family name, empty when it has none.
std::string familyOf(FcPattern* font);

// Whether the measurer has taken the process's font configuration: from then on it keeps it.
bool measurerTookFonts();

// The file config picks for a style: its preferred family, then the generic one, at its weight.
bool matchStyleFont(FcConfig* config, const FontStyle& style, FontFile& out);

} // namespace tarlo
