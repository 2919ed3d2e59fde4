#pragma once
// Reads the body of a "radar-beta" fence: a title, axes («axis a["Label"], b»), curves
// («curve c["Label"]{1, 2}» or «{ a: 1, b: 2 }»), the scale (max, min, ticks), the graticule and
// whether the legend shows.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct RadarParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The same, with the sizes the written lines' configuration gives under «radar:»; a setting
    // that is no size of the chart is reported on its line as not drawn.
    static Diagram parse(const std::vector<std::string>& lines, const std::vector<std::string>& written,
                         LineReports* reports);
};

} // namespace tarlo
