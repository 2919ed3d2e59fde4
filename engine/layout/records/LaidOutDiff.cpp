/*
 * Gives a diff's grid and its cells their JSON form and answers for the diff when a diagram is
 * asked whether it draws nothing. The grid's cells list is coded through the cell table.
 */
#include "engine/layout/records/LaidOutDiff.h"

namespace tarlo {

namespace {

// One table fits each kind of cell: line numbers, markerX and the change counts are optional and
// may be missing, but highlights is a plain list and its key is required.
constexpr auto kLaidOutDiffCell = jsonRecord<LaidOutDiffCell>(
    "diff cell", //
    jsonField("kind", &LaidOutDiffCell::kind), jsonField("frame", &LaidOutDiffCell::frame),
    jsonField("text", &LaidOutDiffCell::text), jsonField("textX", &LaidOutDiffCell::textX),
    jsonField("oldNumber", &LaidOutDiffCell::oldNumber), jsonField("newNumber", &LaidOutDiffCell::newNumber),
    jsonField("markerX", &LaidOutDiffCell::markerX), jsonField("highlights", &LaidOutDiffCell::highlights),
    jsonField("additions", &LaidOutDiffCell::additions), jsonField("deletions", &LaidOutDiffCell::deletions));

constexpr auto kLaidOutDiff = jsonRecord<LaidOutDiff>(
    "laid-out diff", //
    jsonField("cells", &LaidOutDiff::cells), jsonField("fileFrames", &LaidOutDiff::fileFrames),
    jsonField("separatorXs", &LaidOutDiff::separatorXs), jsonField("rowHeight", &LaidOutDiff::rowHeight),
    jsonField("headerHeight", &LaidOutDiff::headerHeight),
    jsonField("gutterWidth", &LaidOutDiff::gutterWidth), jsonField("isSplit", &LaidOutDiff::isSplit));

} // namespace

TARLO_JSON_CODING(LaidOutDiffCell, kLaidOutDiffCell)
TARLO_JSON_CODING(LaidOutDiff, kLaidOutDiff)

// A diff without a changed line is drawn all the same: it says there are no changes.
bool drawsAnything(const LaidOutDiff&) {
    // Reached for a present diff, so one without cells still counts as drawn.
    return true;
}

} // namespace tarlo
