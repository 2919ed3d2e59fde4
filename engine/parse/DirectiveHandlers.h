#pragma once
// Internal to the companion-block reader: the running state of one block and the per-keyword
// handlers, split by concern across the directive source files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/Diagram.h"

namespace tarlo::directives {

// State of one pass over one companion block.
struct Pass {
    Diagram& diagram;
    int64_t firstLine;
    int64_t index = 0;           // 0-based index of the current line within the block
    int64_t lastPhaseOrder = -1; // start order of the last phase band appended
};

// The first node with the id.
Node* findNode(Diagram& diagram, std::string_view id);
// The text less its first n characters.
std::string dropPrefix(std::string_view text, size_t characters);
// Finds an ASCII needle ignoring ASCII letter case; npos when absent.
size_t findIgnoringCase(std::string_view text, std::string_view needle, size_t from = 0);

void layout(Pass&, std::string_view value);
void collapse(Pass&, std::string_view value);
void title(Pass&, std::string_view value);
void desc(Pass&, std::string_view value);
void note(Pass&, std::string_view value);
void style(Pass&, std::string_view value);
void hint(Pass&, std::string_view value);
void payload(Pass&, std::string_view value);

void tableWidths(Pass&, std::string_view value);
void cellStyle(Pass&, std::string_view value);
void pos(Pass&, std::string_view value);
void card(Pass&, std::string_view value);
void labelPos(Pass&, std::string_view value);
void side(Pass&, std::string_view value);

void phase(Pass&, std::string_view value);
void frame(Pass&, std::string_view value);

// Shared with the sequence directives: the kind named by a fragment keyword ("break" included).
std::optional<SequenceFrameKind> frameKind(std::string_view word);
// The lower-cased label of a frame's first section (empty when absent).
std::string firstSectionLabel(const SequenceFrame& frame);

} // namespace tarlo::directives
