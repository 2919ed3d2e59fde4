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
    // The same with the settings of the body's configuration (its "---" block and init
    // directives, among its written lines): the main branch's name and order, which names and
    // labels are drawn, and parallel commits.
    static Diagram parse(const std::vector<std::string>& lines, const std::vector<std::string>& written,
                         LineReports* reports = nullptr);
    // The id a commit or merge line writes ("id: x"), if any; a trimmed, lower-cased copy of the
    // line is given beside it.
    static std::optional<std::string> writtenCommitID(const std::string& trimmed, const std::string& lower);
};

} // namespace tarlo
