#pragma once
// Reads the body of a "kanban" fence: columns, and under each (indented deeper) its cards,
// «id[Text]» with «@{ ticket: …, assigned: …, priority: … }» after them.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct KanbanParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // Reads "ticketBaseUrl" under "kanban:" in the body's leading "---" block.
    static void configure(KanbanData& board, const std::vector<std::string>& lines);
};

} // namespace tarlo
