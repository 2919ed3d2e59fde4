#pragma once
// Reads the body of a user journey into a diagram: scored steps with actors and sections, with unique ids.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct JourneyParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
