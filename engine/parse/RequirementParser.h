#pragma once
// Reads the body of a "requirementDiagram" fence: requirements and elements as boxes of their
// fields, the relations between them, styling lines and a direction.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct RequirementParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
