// Where a dragged message, fragment, note or participant lands on a drawn sequence diagram.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/edit/SequenceEditor.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/text/Text.h"

namespace tarlo::SequenceEditor {

namespace {

// How far beyond the first and last row the end slots stand.
constexpr double endOffset = 24;

std::vector<double> messageRows(const LaidOutDiagram& d) {
    std::vector<double> ys;
    for (const LaidOutEdge& edge : d.edges)
        if (!edge.path.empty()) ys.push_back(edge.path.front().y);
    return ys;
}

double noteTop(const LaidOutNote& note) {
    return note.frame.origin.y;
}

// Counts the rows strictly above y, which is the slot a note at that height stands for: rows 100,
// 140, 180 and y 150 give 2.
int64_t rowsAbove(const std::vector<double>& rows, double y) {
    return std::count_if(rows.begin(), rows.end(), [&](double r) { return r < y; });
}

// Position of slot k among the rows (0 … rows.size()).
double slotPosition(const std::vector<double>& rows, size_t k) {
    // Rows 100 and 140 have three slots, at 76, 120 and 164. The rows must not be empty, since
    // front() and back() are read.
    if (k == 0) return rows.front() - endOffset;
    if (k == rows.size()) return rows.back() + endOffset;
    return (rows[k - 1] + rows[k]) * 0.5;
}

} // namespace

// There is one more slot than there are positions. For positions 100 and 140, coordinate 130 is
// nearest to slot 1 at 120. On a tie the lower slot wins, because only a strictly smaller distance
// replaces the best.
int64_t nearestSlot(const std::vector<double>& positions, double coordinate) {
    if (positions.empty()) return 0;
    int64_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k <= positions.size(); ++k) {
        double distance = std::abs(slotPosition(positions, k) - coordinate);
        if (distance < bestDistance) best = static_cast<int64_t>(k), bestDistance = distance;
    }
    return best;
}

std::optional<MessageDropTarget> messageDropTarget(const LaidOutDiagram& d, int64_t dragging, Point at) {
    std::vector<double> rows = messageRows(d);
    auto n = static_cast<int64_t>(rows.size());
    // This check also rules out empty rows, which slotPosition could not handle below.
    if (dragging < 0 || dragging >= n) return std::nullopt;
    int64_t best = nearestSlot(rows, at.y);
    double bestDistance = std::abs(slotPosition(rows, static_cast<size_t>(best)) - at.y);
    // Note tops are extra places to snap to: a drop beside a note means the slot after the
    // messages above that note. A message slot wins a tie.
    for (const LaidOutNote& note : d.notes) {
        double distance = std::abs(noteTop(note) - at.y);
        if (distance < bestDistance) best = rowsAbove(rows, noteTop(note)), bestDistance = distance;
    }
    // The slot so far counts the dragged message in its old place, while moveMessage expects one
    // among the others. Dragging message 1 to slot 3 gives 2; slots 1 and 2 both give 1, its
    // present place.
    return MessageDropTarget{best > dragging ? best - 1 : best};
}

// The openLine is a line index in the raw source, split the same way here, and must open a
// fragment that fragmentSpans reports.
std::optional<FragmentDropTarget> fragmentDropTarget(const LaidOutDiagram& d, int64_t openLine, Point at) {
    Lines lines;
    for (std::string_view line : split(d.rawSource, '\n', false)) lines.emplace_back(line);
    std::vector<FragmentSpan> spans = fragmentSpans(lines);
    auto span = std::find_if(spans.begin(), spans.end(),
                             [&](const FragmentSpan& s) { return s.openLine == openLine; });
    if (span == spans.end()) return std::nullopt;
    std::vector<int64_t> messages = messageLines(lines);
    // These starting values form an empty range, so no slot is excluded until a message inside the
    // fragment is found.
    int64_t lo = -1, hi = -2;
    for (size_t k = 0; k < messages.size(); ++k)
        if (messages[k] > span->openLine && messages[k] < span->endLine) {
            if (lo < 0) lo = static_cast<int64_t>(k);
            hi = static_cast<int64_t>(k);
        }
    // Slots lo to hi stand before the fragment's own messages, where it cannot be dropped. With
    // messages 2 and 3 inside, slots 2 and 3 are refused and 4, just after it, stays open.
    auto excluded = [&](int64_t slot) { return slot >= lo && slot <= hi; };
    std::vector<double> rows = messageRows(d);
    std::optional<int64_t> best;
    double bestDistance = 0;
    auto consider = [&](int64_t slot, double position) {
        if (excluded(slot)) return;
        double distance = std::abs(position - at.y);
        // The first slot admitted is taken whatever its distance, as bestDistance has no meaning
        // until then; later ones must be strictly nearer.
        if (!best || distance < bestDistance) best = slot, bestDistance = distance;
    };
    // Slot 0 is handled apart from the loop because slotPosition cannot be called without rows.
    consider(0, rows.empty() ? 0 : rows.front() - endOffset);
    for (size_t k = 1; k <= rows.size(); ++k) consider(static_cast<int64_t>(k), slotPosition(rows, k));
    for (const LaidOutNote& note : d.notes) consider(rowsAbove(rows, noteTop(note)), noteTop(note));
    if (!best) return std::nullopt;
    return FragmentDropTarget{*best};
}

std::optional<NoteDropTarget> noteDropTarget(const LaidOutDiagram& d, int64_t dragging, Point at) {
    if (dragging < 0 || dragging >= static_cast<int64_t>(d.notes.size())) return std::nullopt;
    struct Row {
        double y;
        SequenceRow row;
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < d.edges.size(); ++i)
        if (!d.edges[i].path.empty())
            rows.push_back(
                {d.edges[i].path.front().y, {SequenceRow::Kind::message, static_cast<int64_t>(i)}});
    // The dragged note is no landing place for itself, yet the others keep their ordinals counted
    // with it, as moveNote expects.
    for (size_t i = 0; i < d.notes.size(); ++i)
        if (static_cast<int64_t>(i) != dragging)
            rows.push_back({noteTop(d.notes[i]), {SequenceRow::Kind::note, static_cast<int64_t>(i)}});
    // Messages were added first, so at equal heights the stable sort keeps them ahead of notes.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y < b.y; });
    if (rows.empty()) return NoteDropTarget{};
    std::vector<double> ys;
    for (const Row& row : rows) ys.push_back(row.y);
    auto slot = static_cast<size_t>(nearestSlot(ys, at.y));
    // Slot k means before row k. The last slot has no row after it, and an empty target stands for
    // the end of the body.
    if (slot == rows.size()) return NoteDropTarget{};
    return NoteDropTarget{rows[slot].row};
}

std::optional<int64_t> participantDropIndex(const LaidOutDiagram& d, std::string_view id, Point at) {
    auto found =
        std::find_if(d.lifelines.begin(), d.lifelines.end(), [&](const Lifeline& l) { return l.id == id; });
    if (found == d.lifelines.end()) return std::nullopt;
    auto j = static_cast<int64_t>(found - d.lifelines.begin());
    std::vector<double> centres;
    for (const Lifeline& l : d.lifelines)
        centres.push_back(l.headFrame.origin.x + l.headFrame.size.width * 0.5);
    int64_t c = nearestSlot(centres, at.x);
    // As the slot was counted with the participant still in place, a slot to its right drops by
    // one: participant 0 at slot 2 ends up at index 1.
    return c > j ? c - 1 : c;
}

} // namespace tarlo::SequenceEditor
