#pragma once
// Reads the body of a "diff" fence (git or plain unified diffs, or bare hunk lines) into a diff
// diagram, with word-level highlights on paired removed and added lines.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct DiffParser {
    // The body lines of the fence, without terminators.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
