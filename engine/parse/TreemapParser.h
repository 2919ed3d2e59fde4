#pragma once
// Reads the body of a treemap into a diagram: a forest of labelled nodes nested by indentation.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct TreemapParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // Applies the body's settings (its front matter and directives) to a read treemap.
    static void configure(TreemapData& treemap, const std::vector<std::string>& lines);
};

} // namespace tarlo
