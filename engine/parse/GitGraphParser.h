#pragma once
// Reads the body of a git graph into a diagram: commits and branch lanes, replaying commit, branch, checkout,
// merge and cherry-pick.

#include <optional>
#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct GitGraphParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The id a commit or merge line writes ("id: x"), if any; a trimmed, lower-cased copy of the
    // line is given beside it.
    static std::optional<std::string> writtenCommitID(const std::string& trimmed, const std::string& lower);
};

} // namespace tarlo
