#pragma once
// Reads the body of a pie chart into a diagram: slices and showData.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct PieParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // Applies the body's settings (its front matter and directives) to a read pie.
    static void configure(PieData& pie, const std::vector<std::string>& lines);
};

} // namespace tarlo
