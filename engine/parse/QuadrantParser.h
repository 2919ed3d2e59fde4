#pragma once
// Reads the body of a quadrant chart into a diagram: axes, quadrant titles and points.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct QuadrantParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
