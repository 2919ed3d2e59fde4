#pragma once
// Task checkboxes of an editable table: what the source says, what the user asked for, and what
// has been sent and not yet seen in the source. A toggle shows at once and leaves in a batch;
// a re-layout still carrying the old text does not undo it.

#include "app/tables/TableSelection.h"

#include <map>
#include <vector>

namespace tarlo {

struct MarkdownTableCheckboxChange {
    TableCellTarget target;
    bool isChecked = false;
    bool operator==(const MarkdownTableCheckboxChange&) const = default;
};

struct MarkdownTableCheckboxBuffer {
    std::map<TableCellTarget, bool> sourceStates;
    std::map<TableCellTarget, bool> desiredStates;
    std::map<TableCellTarget, bool> sentStates;

    void reconcile(std::map<TableCellTarget, bool> sources);
    void setDesired(bool checked, TableCellTarget target);
    // The wishes not in flight, by row then column; they are in flight afterwards.
    std::vector<MarkdownTableCheckboxChange> takeChangesToSend();
    void discard(const std::vector<TableCellTarget>& targets);
    bool hasUnsentChanges() const;
    // What the user sees: the wish, else the source, else no checkbox.
    std::optional<bool> state(TableCellTarget target) const;
};

} // namespace tarlo
