/*
 * Turns a diff into a grid of positioned cells. One pass over all lines fixes the shared metrics,
 * then the unified or the split arrangement runs. Both go through layoutFiles, which writes the
 * headers and hands each hunk to a callback that writes its rows. The callbacks get their rows
 * from displayItems, and the split one also pairs them with pairSplitRows. Everything advances the
 * one cursor Panels::y, and finish turns its last value into the canvas height. Display items
 * point into the diagram's own lines, which must outlive them.
 */
#include "engine/layout/kinds/DiffLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <cmath>

namespace tarlo::DiffLayout {

namespace {

// Added below each file, the last one too, so finish takes one gap off again.
constexpr double kFileGap = 16;
// Stands in a diff for the side that does not exist: as the old path it marks a new file, as the
// new path a deleted one.
constexpr const char* kDevNull = "/dev/null";

// Measured once over the whole diff, so that columns line up from file to file. The gutter is the
// width of one line number column.
struct Metrics {
    double rowHeight = 0;
    double headerHeight = 0;
    double gutter = 0;
    double textColumn = 0;
};

// Counts divisions by ten, so 1234 gives 4; anything below 10 gives 1.
int decimalDigits(int64_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

std::string headerText(const DiffFile& file) {
    const std::string& oldPath = file.oldPath;
    const std::string& newPath = file.newPath;
    std::string title;
    // The arrow needs two real, different paths; a side that is empty or the null device falls to
    // the branches below.
    if (oldPath != kDevNull && newPath != kDevNull && !oldPath.empty() && !newPath.empty() &&
        oldPath != newPath) {
        title = oldPath + " \u2192 " + newPath;
    } else if (newPath == kDevNull) {
        title = oldPath;
    } else {
        title = newPath.empty() ? oldPath : newPath;
        // Reached when the new path is empty and the old one is the null device: no name is left
        // to show, only the note added below.
        if (title == kDevNull) title.clear();
    }
    if (oldPath == kDevNull)
        title += "  (new file)";
    else if (newPath == kDevNull)
        title += "  (deleted)";
    if (file.isBinary) title += "  (binary)";
    // A title without a name would otherwise begin with the two spaces of its note.
    return trim(title);
}

// Boxes of the changed words; ranges outside the text are skipped.
std::vector<Rect> highlightBoxes(const DiffLine& line, double textX, double y, double rowHeight,
                                 const TextMeasuring& measurer) {
    std::vector<Rect> boxes;
    if (line.highlights.empty()) return boxes;
    // Ranges count graphemes, not bytes, so the limit must be counted the same way.
    auto count = static_cast<int64_t>(graphemeCount(line.text));
    for (const DiffTokenRange& range : line.highlights) {
        // Comparing the length with what remains after start avoids a sum that could overflow.
        // With 10 graphemes, start 8 and length 3 are skipped because 3 exceeds 2.
        if (range.start < 0 || range.length <= 0 || range.start > count || range.length > count - range.start)
            continue;
        auto widthOf = [&](int64_t n) {
            return measurer.size(graphemePrefix(line.text, static_cast<size_t>(n)), MeasuredFont::diffCode)
                .width;
        };
        // Both edges are widths of prefixes from the start of the line: a range at 4 of length 3
        // spans from the width of 4 graphemes to the width of 7.
        double w0 = range.start == 0 ? 0 : widthOf(range.start);
        double w1 = widthOf(range.start + range.length);
        // Written as a negation so that a width that is not a number is skipped as well as an
        // empty box.
        if (!(w1 > w0)) continue;
        boxes.push_back({{textX + w0, y + 2}, {w1 - w0, rowHeight - 4}});
    }
    return boxes;
}

DiffCellKind cellKind(DiffLineKind kind) {
    switch (kind) {
    case DiffLineKind::add: return DiffCellKind::add;
    case DiffLineKind::remove: return DiffCellKind::remove;
    case DiffLineKind::context: break;
    }
    return DiffCellKind::context;
}

// A cell showing one line; side selects which numbers it carries (0 both, 1 old only, 2 new only).
LaidOutDiffCell lineCell(const DiffLine& line, const Rect& frame, double codeX, double markerX, int side,
                         double rowHeight, const TextMeasuring& measurer) {
    LaidOutDiffCell cell;
    cell.kind = cellKind(line.kind);
    cell.frame = frame;
    cell.text = line.text;
    cell.textX = codeX;
    if (side != 2) cell.oldNumber = line.oldLine;
    if (side != 1) cell.newNumber = line.newLine;
    // Context lines leave markerX at its default, since they carry no plus or minus.
    if (line.kind != DiffLineKind::context) cell.markerX = markerX;
    cell.highlights = highlightBoxes(line, codeX, minY(frame), rowHeight, measurer);
    return cell;
}

LaidOutDiffCell plainCell(DiffCellKind kind, const Rect& frame, std::string text, double textX) {
    LaidOutDiffCell cell;
    cell.kind = kind;
    cell.frame = frame;
    cell.text = std::move(text);
    cell.textX = textX;
    return cell;
}

// A fold hides at least two lines, so the plural always fits.
std::string foldText(int64_t hidden) {
    return "\u22ef " + std::to_string(hidden) + " unchanged lines";
}

// The output being built and its cursor: y is the top of the next free row, and whoever adds a row
// must move it on.
struct Panels {
    LaidOutDiff diff;
    double y = 0;
    double width = 0;
};

// The rows both arrangements share: the file header, then per hunk its header and body.
template <typename Body>
void layoutFiles(const DiffData& data, const Metrics& m, double panelWidth, double hunkTextX, Panels& panels,
                 Body&& body) {
    for (const DiffFile& file : data.files) {
        double fileTop = panels.y;
        LaidOutDiffCell header = plainCell(
            DiffCellKind::fileHeader, {{0, panels.y}, {panelWidth, m.headerHeight}}, headerText(file), 12);
        header.additions = file.additions;
        header.deletions = file.deletions;
        panels.diff.cells.push_back(std::move(header));
        panels.y += m.headerHeight;
        for (const DiffHunk& hunk : file.hunks) {
            if (!hunk.header.empty()) {
                panels.diff.cells.push_back(plainCell(DiffCellKind::hunkHeader,
                                                      {{0, panels.y}, {panelWidth, m.rowHeight}}, hunk.header,
                                                      hunkTextX));
                panels.y += m.rowHeight;
            }
            // The body has to advance panels.y by the rows it adds; the next hunk and the file's
            // frame both start from that value.
            body(hunk);
        }
        // Taken before the gap is added, so the frame ends at the file's last row.
        panels.diff.fileFrames.push_back({{0, fileTop}, {panelWidth, panels.y - fileTop}});
        panels.y += kFileGap;
    }
}

LaidOutDiagram finish(const Diagram& diagram, Panels&& panels, const Metrics& m, bool split) {
    LaidOutDiagram out;
    out.kind = DiagramKind::diff;
    out.title = diagram.title;
    panels.diff.rowHeight = m.rowHeight;
    panels.diff.headerHeight = m.headerHeight;
    panels.diff.gutterWidth = m.gutter;
    panels.diff.isSplit = split;
    // Removes the gap after the last file: a header of 26, three rows of 18 and the gap leave y at
    // 96, so the height is 80.
    double height = std::max(panels.y - kFileGap, m.headerHeight);
    out.bounds = {{0, 0}, {panels.width, height}};
    out.diff = std::move(panels.diff);
    return out;
}

// No collapse setting means every line is shown, while a setting of 0 still folds, as any context
// run is longer than 0.
std::vector<DisplayItem> hunkItems(const DiffHunk& hunk, const std::optional<int64_t>& collapse) {
    return displayItems(hunk.lines, collapse.value_or(0), !collapse.has_value());
}

LaidOutDiagram layoutUnified(const Diagram& diagram, const DiffData& data, const Metrics& m,
                             const TextMeasuring& measurer) {
    const double g = m.gutter;
    // Two number columns, then 22 for the marker and its space. With a gutter of 40 and the widest
    // text column, 720, the sum is 822, so the minimum of 920 holds.
    const double panel = std::max(920.0, m.textColumn + 2 * g + 22);
    const double codeX = 2 * g + 22, markerX = 2 * g + 3;
    Panels panels;
    panels.width = panel;
    layoutFiles(data, m, panel, codeX, panels, [&](const DiffHunk& hunk) {
        for (const DisplayItem& item : hunkItems(hunk, data.collapseContext)) {
            Rect row{{0, panels.y}, {panel, m.rowHeight}};
            if (const auto* line = std::get_if<const DiffLine*>(&item)) {
                panels.diff.cells.push_back(lineCell(**line, row, codeX, markerX, 0, m.rowHeight, measurer));
            } else if (const auto* fold = std::get_if<Fold>(&item)) {
                panels.diff.cells.push_back(
                    plainCell(DiffCellKind::collapsed, row, foldText(fold->hidden), codeX));
            }
            // Each item is exactly one row here, because paired rows are made only by the split
            // arrangement.
            panels.y += m.rowHeight;
        }
    });
    panels.diff.separatorXs = {2 * g};
    return finish(diagram, std::move(panels), m, false);
}

LaidOutDiagram layoutSplit(const Diagram& diagram, const DiffData& data, const Metrics& m,
                           const TextMeasuring& measurer) {
    const double g = m.gutter;
    // Each half has a single number column, so only one gutter is counted.
    const double side = std::max(460.0, m.textColumn + g + 22);
    const double panel = 2 * side;
    Panels panels;
    panels.width = panel;
    // Reads panels.y when called, so both halves of a row must be made before the cursor moves.
    auto sideCell = [&](const DiffLine* line, double x0, int which) {
        Rect frame{{x0, panels.y}, {side, m.rowHeight}};
        // A line with no partner leaves a blank cell, so the other half still has a neighbour.
        if (!line) return plainCell(DiffCellKind::empty, frame, {}, 0);
        return lineCell(*line, frame, x0 + g + 22, x0 + g + 3, which, m.rowHeight, measurer);
    };
    layoutFiles(data, m, panel, g + 22, panels, [&](const DiffHunk& hunk) {
        std::vector<DisplayItem> items;
        std::vector<const DiffLine*> pending;
        for (DisplayItem& item : hunkItems(hunk, data.collapseContext)) {
            if (const auto* line = std::get_if<const DiffLine*>(&item)) {
                pending.push_back(*line);
            } else {
                // The lines gathered so far must be paired before the fold is added, or they would
                // end up below it.
                pairSplitRows(pending, items);
                items.push_back(std::move(item));
            }
        }
        // Pairs the lines after the last fold, or the whole hunk when nothing folds.
        pairSplitRows(pending, items);
        for (const DisplayItem& item : items) {
            if (const auto* fold = std::get_if<Fold>(&item)) {
                // A fold spans both halves, as the hidden lines are the same on each side.
                panels.diff.cells.push_back(plainCell(DiffCellKind::collapsed,
                                                      {{0, panels.y}, {panel, m.rowHeight}},
                                                      foldText(fold->hidden), g + 22));
                panels.y += m.rowHeight;
            } else if (const auto* rows = std::get_if<std::vector<SplitRow>>(&item)) {
                for (const auto& [left, right] : *rows) {
                    panels.diff.cells.push_back(sideCell(left, 0, 1));
                    panels.diff.cells.push_back(sideCell(right, side, 2));
                    panels.y += m.rowHeight;
                }
            }
        }
    });
    panels.diff.separatorXs = {g, side, side + g};
    return finish(diagram, std::move(panels), m, true);
}

} // namespace

// The items point into lines, so that vector must stay alive and unchanged while they are used.
std::vector<DisplayItem> displayItems(const std::vector<DiffLine>& lines, int64_t foldThreshold,
                                      bool expandAll) {
    std::vector<DisplayItem> items;
    // Enough for any result, since a fold takes the place of at least two lines.
    items.reserve(lines.size());
    const size_t n = lines.size();
    size_t i = 0;
    while (i < n) {
        if (expandAll || lines[i].kind != DiffLineKind::context) {
            items.emplace_back(&lines[i++]);
            continue;
        }
        size_t s = i, e = i;
        while (e < n && lines[e].kind == DiffLineKind::context) ++e;
        auto length = static_cast<int64_t>(e - s);
        // Context is kept only next to a change, so a run touching the hunk's start or end keeps
        // nothing on that side.
        int64_t before = s == 0 ? 0 : 3, after = e == n ? 0 : 3;
        int64_t hidden = length - before - after;
        // With a threshold of 5, a run of 10 between changes shows 3, hides 4 and shows 3. A run
        // of 7 would hide just one line, and the fold would take the same row, so it is shown
        // whole. Since hidden is positive, the two kept parts cannot overlap.
        if (length > foldThreshold && hidden >= 2) {
            for (size_t k = s; k < s + static_cast<size_t>(before); ++k) items.emplace_back(&lines[k]);
            items.emplace_back(Fold{hidden});
            for (size_t k = e - static_cast<size_t>(after); k < e; ++k) items.emplace_back(&lines[k]);
        } else {
            for (size_t k = s; k < e; ++k) items.emplace_back(&lines[k]);
        }
        i = e;
    }
    return items;
}

void pairSplitRows(std::vector<const DiffLine*>& pending, std::vector<DisplayItem>& items) {
    // Without this, two folds in a row or a fold at the hunk's edge would add an item with no
    // rows.
    if (pending.empty()) return;
    std::vector<SplitRow> rows;
    rows.reserve(pending.size());
    size_t i = 0;
    while (i < pending.size()) {
        if (pending[i]->kind == DiffLineKind::context) {
            // An unchanged line stands on both sides, each showing its own number.
            rows.emplace_back(pending[i], pending[i]);
            ++i;
            continue;
        }
        // A block is a run of removals followed by a run of additions, either of which may be
        // empty. Additions that come before removals form a block of their own.
        size_t removed = i;
        while (i < pending.size() && pending[i]->kind == DiffLineKind::remove) ++i;
        size_t added = i;
        while (i < pending.size() && pending[i]->kind == DiffLineKind::add) ++i;
        size_t removedCount = added - removed, addedCount = i - added;
        // Pairs by position, not by likeness: three removals and one addition give one full row
        // and two with an empty right side.
        for (size_t k = 0; k < std::max(removedCount, addedCount); ++k)
            rows.emplace_back(k < removedCount ? pending[removed + k] : nullptr,
                              k < addedCount ? pending[added + k] : nullptr);
    }
    items.emplace_back(std::move(rows));
    // The caller goes on collecting into the same vector after a fold.
    pending.clear();
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context) {
    const TextMeasuring& measurer = context.measurer;
    if (!diagram.diff || diagram.diff->files.empty()) {
        LaidOutDiagram out;
        out.kind = DiagramKind::diff;
        out.title = diagram.title;
        out.bounds = {{0, 0}, {200, 48}};
        return out;
    }
    const DiffData& data = *diagram.diff;
    Metrics m;
    // Rounded up so that rows stacked on each other keep whole heights.
    m.rowHeight = std::ceil(measurer.size("Ag", MeasuredFont::diffCode).height);
    m.headerHeight = m.rowHeight + 8;
    int64_t largest = 1;
    double widest = 0;
    for (const DiffFile& file : data.files) {
        for (const DiffHunk& hunk : file.hunks) {
            for (const DiffLine& line : hunk.lines) {
                // Lines lacking a number count as 1, so the result is at least 1 and the gutter
                // has room for a digit.
                largest = std::max({largest, line.oldLine.value_or(1), line.newLine.value_or(1)});
                if (!line.text.empty())
                    widest = std::max(widest, measurer.size(line.text, MeasuredFont::diffCode).width);
            }
        }
    }
    // Measures as many eights as the largest number has digits, so 1234 is measured as 8888, and
    // adds 18 of space.
    m.gutter =
        std::ceil(measurer.size(std::string(decimalDigits(largest), '8'), MeasuredFont::diffCode).width) + 18;
    const bool split = data.split;
    // The widest line plus 14, kept between 220 and the cap: 300.2 becomes 315, while 900 stops at
    // 720, or at 520 when split. Longer lines do not widen the panel further.
    m.textColumn = std::min(split ? 520.0 : 720.0, std::max(220.0, std::ceil(widest) + 14));
    return split ? layoutSplit(diagram, data, m, measurer) : layoutUnified(diagram, data, m, measurer);
}

} // namespace tarlo::DiffLayout
