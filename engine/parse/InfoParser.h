#pragma once
// Reads the body of an "info" fence: it asks for the version of the engine that draws it.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct InfoParser {
    // The body lines (header line included, no terminators): one box naming Tarlo and its
    // version; never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
