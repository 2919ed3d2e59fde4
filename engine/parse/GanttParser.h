#pragma once
// Reads the body of a gantt diagram into tasks counted in whole days from an epoch, with the
// axis and exclusion options. The token, date, start and duration readers are shared with the
// gantt source editor so that reading and rewriting a task line follow one grammar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/GanttDateFormatter.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct GanttParser {
    // Which tokens of a task line play which role, as indexes into the token list.
    struct TokenRoles {
        size_t statusCount = 0;   // leading status words
        std::optional<size_t> id; // the task's id
        std::optional<size_t> start;
        std::optional<size_t> end;
        friend bool operator==(const TokenRoles&, const TokenRoles&) = default;
    };

    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The detail text of a task line (after its first ":") split at ",", trimmed, empty pieces dropped.
    static std::vector<std::string> tokens(std::string_view details);
    // The date reader for a body: the pattern of its first "dateFormat" line, else yyyy-MM-dd.
    static GanttDateFormatter dateFormatter(const std::vector<std::string>& lines);
    // The roles of the tokens of one task line, read with the given date reader.
    static TokenRoles parseStart(const std::vector<std::string>& tokens, const GanttDateFormatter& formatter);
    // Whole days of a duration such as "3d" or "2w" (capped at 1,000,000), or nothing.
    static std::optional<int64_t> parseDuration(std::string_view text);
};

} // namespace tarlo
