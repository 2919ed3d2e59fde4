#pragma once
// Markdown pipe tables: the row splitter shared with the source editors and the parser that turns
// a table's lines into a table diagram.

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Diagram.h"

namespace tarlo {

struct TableParser {
    // A table diagram from the lines of one pipe table (header, separator, body rows); never fails.
    static Diagram parse(const std::vector<std::string>& lines);
    // The cells of one table line: outer pipes optional, "\|" and "\\" unescaped, cells trimmed.
    static std::vector<std::string> splitRow(std::string_view line);
    // Whether a line can be a table line at all: not blank and holding a "|".
    static bool isTableRow(std::string_view line);
    // Whether one cell is a separator cell: only "-" and ":", at least one "-".
    static bool isSeparatorRow(std::string_view cell);
};

} // namespace tarlo
