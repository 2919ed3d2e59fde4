#pragma once
// Reads the body of a timeline into a diagram: periods with events, grouped by section, with unique ids.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct TimelineParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
