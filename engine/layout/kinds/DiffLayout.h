#pragma once
// Diff diagrams: one panel of rows per file, unified or side by side, with folded context runs.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tarlo::DiffLayout {

// One entry of a hunk's display list: a shown line, a fold of hidden unchanged lines, or the
// paired rows (left, right) of the side-by-side arrangement.
struct Fold {
    int64_t hidden = 0;
};
using SplitRow = std::pair<const DiffLine*, const DiffLine*>;
using DisplayItem = std::variant<const DiffLine*, Fold, std::vector<SplitRow>>;

// The diff grid; a 200 x 48 placeholder without a diff when there are no files.
LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context);

// A hunk's lines and folds: context runs longer than foldThreshold that would hide at least two
// lines fold, keeping three lines on each side that is not the hunk's edge.
std::vector<DisplayItem> displayItems(const std::vector<DiffLine>& lines, int64_t foldThreshold,
                                      bool expandAll);

// Appends the pending lines as one item of side-by-side rows and empties them.
void pairSplitRows(std::vector<const DiffLine*>& pending, std::vector<DisplayItem>& items);

} // namespace tarlo::DiffLayout
