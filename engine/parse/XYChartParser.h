#pragma once
// Reads the body of an xy chart into a diagram: category labels, value axis and bar and line series.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct XYChartParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // Applies the body's settings (its front matter and directives) to a read chart.
    static void configure(XYChartData& chart, const std::vector<std::string>& lines);
};

} // namespace tarlo
