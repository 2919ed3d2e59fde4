#pragma once
// Reads the body of a git graph into a diagram: commits and branch lanes, replaying commit, branch, checkout,
// merge and cherry-pick.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"

namespace tarlo {

struct GitGraphParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines);
};

} // namespace tarlo
