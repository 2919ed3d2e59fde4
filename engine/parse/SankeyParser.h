#pragma once
// Reads the body of a "sankey-beta" fence: rows of CSV, each a source, a target and a value.

#include <optional>
#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct SankeyParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The fields of one CSV row: quoted fields may hold commas and doubled quotes, unquoted ones
    // are trimmed. Nothing when a quote is left open.
    static std::optional<std::vector<std::string>> csvFields(std::string_view row);
    // Reads "linkColor" and "showValues" under "sankey:" in the body's leading "---" block.
    static void configure(SankeyData& sankey, const std::vector<std::string>& lines);
};

} // namespace tarlo
