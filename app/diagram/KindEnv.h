#pragma once
// What every kind view draws with: the palette, the appearance and the two stored settings
// that change a picture, read once by the caller rather than on every paint.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"

#include <QSizeF>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace tarlo {

struct KindSettings {
    bool hintsVisible = true;      // "hints.visible"
    bool unsupportedBanner = true; // "tarlo.dev.unsupportedBanner"

    // The stored values (defaults where unset).
    static KindSettings read();
    bool operator==(const KindSettings&) const = default;
};

struct ResolvedDiagram;
struct JourneyViewState;

// Whether the element with this laid-out id is drawn; an empty filter draws every element.
using ElementFilter = std::function<bool(const std::string& id)>;

struct KindEnv {
    const TarloTheme& theme;
    const Appearance& a;
    KindSettings settings;
    const ResolvedDiagram* resolved = nullptr; // the diagram resolved with theme and a, if it was
    // Present mode: a chart fills the offered size, its fonts and marks grown by chartScale.
    bool chartFillsSpace = false;
    double chartScale = 1;
    QSizeF offered{};
    // Elements a drag layer draws in their place are left out (a gantt bar, a quadrant point).
    ElementFilter filter{};
    const JourneyViewState* journey = nullptr; // a journey's drag state (none: at rest)

    // The display scale of a filling chart: chartScale within 1...3.
    double chartDisplayScale() const { return chartScale > 1 ? std::min(chartScale, 3.0) : 1.0; }

    // A style colour word resolved through the palette; none for an unknown name.
    std::optional<QColor> color(const std::optional<std::string>& name) const {
        if (!name) return std::nullopt;
        return theme.color(*name, a.scheme);
    }
    bool shows(const std::string& id) const { return !filter || filter(id); }
    bool dark() const { return a.scheme == ColorScheme::dark; }
};

} // namespace tarlo
