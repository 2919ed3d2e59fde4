#pragma once
// Reads the body of a "block-beta" fence: blocks placed in columns («columns 3», «a:2»),
// composite blocks («block:id:2 … end»), spaces («space:2»), the flowchart's node shapes, block
// arrows («a<["Go"]>(right)»), links between blocks and the styling lines.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct BlockParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
