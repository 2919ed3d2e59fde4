#pragma once
// What every card draws with; the host hands the same value to all of its cards.

#include "app/diagram/KindEnv.h"
#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LayoutConfig.h"

#include <string>
#include <vector>

namespace tarlo {

struct CardEnvironment {
    TarloTheme theme;
    ColorScheme scheme = ColorScheme::light;
    LayoutConfig config;
    std::string sourceDir;     // the document's folder; image sources resolve against it
    bool staticRender = false; // drawn off screen for an image file: exact drawing, images decoded at once
    KindSettings kinds;        // the stored switches a drawing follows
    // Drawn for an image file: where the drawing lists what it left out of it, and why.
    std::vector<std::string>* leftOut = nullptr;

    bool operator==(const CardEnvironment&) const = default;
};

} // namespace tarlo
