#pragma once
// What tells a diagram element apart from the elements that look like it (the same title, the
// same ends, the same first cell): shared by placing a card comment on an element and by finding
// that element again in a changed diagram.

#include "engine/edit/SourceTarget.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// One of the elements that look alike, in their order: what it shows, and where it stands.
struct LookAlike {
    std::vector<std::string> texts;
    SourceTarget target;
    std::optional<Rect> frame{};
    std::optional<int64_t> section{}; // its section's place among the diagram's sections
    std::string id{};                 // a task's own id
};

// The rows of a laid-out table; null for other kinds.
const std::vector<std::vector<std::string>>* tableRows(const LaidOutDiagram& laidOut);
// The first cell of a table row; empty when there is none.
std::string firstCell(const LaidOutDiagram& laidOut, int64_t index);
// The sections of the diagram a task, step or period belongs to, in order; nothing for other kinds.
std::optional<std::vector<std::string>> sectionsOf(const SourceTarget& target, const LaidOutDiagram& d);
// The elements drawn with the same title as a task, step, period, note, frame or band, itself
// included, each with what else tells it apart (its section, where a note stands, a frame's
// branches) and where it is drawn; nothing for other kinds.
std::optional<std::vector<LookAlike>> lookAlikes(const SourceTarget& target, const LaidOutDiagram& d);
// The edges between the same ends, in their order.
std::vector<LookAlike> edgesBetween(const std::string& from, const std::string& to, const LaidOutDiagram& d);
// The table rows whose first cell is this one.
std::vector<LookAlike> rowsStartingWith(const std::string& cell, const LaidOutDiagram& d);
// Every step of a journey or period of a timeline, in order, as targets; nothing for other kinds.
std::vector<SourceTarget> stepsOrPeriods(const SourceTarget& target, const LaidOutDiagram& d);

} // namespace tarlo
