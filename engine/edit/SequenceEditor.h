#pragma once
// Sequence diagram bodies: how each line reads (messages, notes, declarations, fragment blocks),
// where a dragged message, fragment, note or participant lands on the drawn diagram, and the
// rewrites behind those drags and the text edits. Body lines (keyword line included) in, new
// lines or nothing out; an edit that changes nothing returns the lines unchanged where noted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/SequenceFrame.h"

namespace tarlo {

struct LaidOutDiagram;
struct Point;

namespace SequenceEditor {

// blockOpen: a rect or box, whose "end" closes it and no fragment.
enum class LineClass { fragmentOpen, blockOpen, fragmentDivider, fragmentEnd, message, note, other };

struct LineKind {
    LineClass kind = LineClass::other;
    SequenceFrameKind frame = SequenceFrameKind::loop; // for fragmentOpen
    bool operator==(const LineKind&) const = default;
};

struct SequenceRow {
    enum class Kind { message, note };
    Kind kind = Kind::message;
    int64_t ordinal = 0;
    bool operator==(const SequenceRow&) const = default;
};

struct FragmentSpan {
    SequenceFrameKind kind = SequenceFrameKind::loop;
    int64_t openLine = 0;
    int64_t endLine = 0;
    std::vector<int64_t> dividerLines;
    int64_t depth = 0;
    bool operator==(const FragmentSpan&) const = default;
};

struct MessageDropTarget {
    int64_t index = 0; // slot among the other messages
    bool operator==(const MessageDropTarget&) const = default;
};
struct FragmentDropTarget {
    int64_t beforeMessage = 0;
    bool operator==(const FragmentDropTarget&) const = default;
};
struct NoteDropTarget {
    std::optional<SequenceRow> beforeRow; // none: the end of the body
    bool operator==(const NoteDropTarget&) const = default;
};

using Lines = std::vector<std::string>;

// ---- Reading
LineKind classify(std::string_view line);
bool isMessageLine(std::string_view trimmedLine);
std::vector<int64_t> messageLines(const Lines& lines);
std::vector<int64_t> noteLines(const Lines& lines);
// In the order of their "end" lines; blocks holding no message are left out.
std::vector<FragmentSpan> fragmentSpans(const Lines& lines);
std::optional<std::string> declaredParticipantID(std::string_view line);
bool isDeclarationBlock(const std::vector<int64_t>& declarationLines, const Lines& lines);
int64_t declarationInsertIndex(const Lines& lines);

// ---- Drop targets on the laid-out diagram
std::optional<MessageDropTarget> messageDropTarget(const LaidOutDiagram& diagram, int64_t dragging, Point at);
std::optional<FragmentDropTarget> fragmentDropTarget(const LaidOutDiagram& diagram, int64_t openLine,
                                                     Point at);
std::optional<NoteDropTarget> noteDropTarget(const LaidOutDiagram& diagram, int64_t dragging, Point at);
std::optional<int64_t> participantDropIndex(const LaidOutDiagram& diagram, std::string_view id, Point at);
// Slot 0 … count nearest the coordinate; positions ascending, at least one.
int64_t nearestSlot(const std::vector<double>& positions, double coordinate);

// ---- Rewrites
std::optional<Lines> moveMessage(int64_t ordinal, int64_t slot, const Lines& lines);
std::optional<Lines> moveFragment(int64_t openLine, int64_t beforeMessage, const Lines& lines);
std::optional<Lines> moveFragmentToLine(int64_t openLine, int64_t toLine, const Lines& lines);
std::optional<Lines> moveNote(int64_t ordinal, std::optional<SequenceRow> before, const Lines& lines);
std::optional<Lines> moveParticipant(std::string_view id, int64_t index,
                                     const std::vector<std::string>& order, const Lines& lines);
std::optional<Lines> setMessageText(int64_t ordinal, std::string_view text, const Lines& lines);
std::optional<Lines> renameParticipant(std::string_view id, std::string_view label,
                                       const std::vector<std::string>& order, const Lines& lines);
std::string declarationLine(std::string_view keyword, std::string_view indent, std::string_view id,
                            std::string_view label);
std::string trimTrailingBlanks(std::string_view line);

} // namespace SequenceEditor

} // namespace tarlo
