#pragma once
// Reads an architecture map: services, groups, descriptions, hints and edges
// with payload text.

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

#include <string>
#include <vector>

namespace tarlo {

struct ArchitectureParser {
    // Parses the body lines (the "architecture" header line included) into an
    // architecture diagram.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
