#pragma once
// Reads the body of a "treeView-beta" fence: a file tree whose nesting is its indentation, one
// quoted name a line; a name with names indented under it is a folder.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct TreeViewParser {
    // The body lines (header line included, no terminators): a node per name, an edge from each
    // folder to each name under it; never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
};

} // namespace tarlo
