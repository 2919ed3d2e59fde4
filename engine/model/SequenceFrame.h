#pragma once
// Phase bands, combined fragments and activations of a sequence diagram. All refer to messages
// by their edge order, so they need no pointers into the edge list.

#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct SequenceBand {
    std::string label{};
    std::optional<std::string> color{};
    std::optional<std::string> caption{};
    // Order of the message the band starts at; it runs to the next band's start.
    int64_t startOrder = 0;
    // 1-based document line of the directive that made the band.
    std::optional<int64_t> sourceLine{};

    friend bool operator==(const SequenceBand&, const SequenceBand&) = default;
};

enum class SequenceFrameKind { loop, alt, opt, par, critical, brk };
TARLO_RAW_VALUES(SequenceFrameKind, "loop", "alt", "opt", "par", "critical", "break")

struct SequenceFrame {
    struct Section {
        std::optional<std::string> label{};
        // Order of the section's first message.
        int64_t startEdge = 0;
        // Notes standing before message startEdge that are written before the section's line;
        // absent when none is.
        std::optional<int64_t> notesBefore{};

        friend bool operator==(const Section&, const Section&) = default;
    };

    std::string id{};
    SequenceFrameKind kind = SequenceFrameKind::loop;
    std::vector<Section> sections{};
    // One past the order of the frame's last message.
    int64_t endEdge = 0;
    // Notes standing before message endEdge that are written before the frame's end; absent when
    // none is.
    std::optional<int64_t> notesBeforeEnd{};
    // Frames still open when this one began.
    int64_t depth = 0;
    std::optional<std::string> color{};
    std::optional<Hint> hint{};

    friend bool operator==(const SequenceFrame&, const SequenceFrame&) = default;
};

// A participant's activation bar: from the row of message startOrder to the row of endOrder.
struct SequenceActivation {
    std::string nodeID{};
    int64_t startOrder = 0;
    int64_t endOrder = 0;
    // Activations of the same participant still open when this one began.
    int64_t depth = 0;

    friend bool operator==(const SequenceActivation&, const SequenceActivation&) = default;
};

// A participant destroyed by a message: its lifeline ends at that message's row with a cross.
struct SequenceDestruction {
    std::string nodeID{};
    // Order of the destroying message; the message count when none follows.
    int64_t order = 0;

    friend bool operator==(const SequenceDestruction&, const SequenceDestruction&) = default;
};

// A participant created by a message: its head stands at that message's row.
struct SequenceCreation {
    std::string nodeID{};
    // Order of the creating message; the message count when none follows.
    int64_t order = 0;

    friend bool operator==(const SequenceCreation&, const SequenceCreation&) = default;
};

// A coloured background behind a run of messages («rect rgb(...)» ... «end»).
struct SequenceHighlight {
    std::optional<std::string> color{};
    // Order of the first message inside, and one past the last.
    int64_t startEdge = 0;
    int64_t endEdge = 0;
    // Notes written inside: indices into the diagram's notes, from firstNote to one before endNote.
    int64_t firstNote = 0;
    int64_t endNote = 0;
    // Highlights still open when this one began.
    int64_t depth = 0;

    friend bool operator==(const SequenceHighlight&, const SequenceHighlight&) = default;
};

// A box around participants declared between «box COLOUR TITLE» and «end».
struct SequenceBox {
    std::optional<std::string> label{};
    std::optional<std::string> color{};
    std::vector<std::string> nodeIDs{};

    friend bool operator==(const SequenceBox&, const SequenceBox&) = default;
};

void to_json(Json& j, const SequenceBand& b);
void from_json(const Json& j, SequenceBand& b);
void to_json(Json& j, const SequenceFrame::Section& s);
void from_json(const Json& j, SequenceFrame::Section& s);
void to_json(Json& j, const SequenceFrame& f);
void from_json(const Json& j, SequenceFrame& f);
void to_json(Json& j, const SequenceActivation& a);
void from_json(const Json& j, SequenceActivation& a);
void to_json(Json& j, const SequenceDestruction& d);
void from_json(const Json& j, SequenceDestruction& d);
void to_json(Json& j, const SequenceCreation& c);
void from_json(const Json& j, SequenceCreation& c);
void to_json(Json& j, const SequenceHighlight& h);
void from_json(const Json& j, SequenceHighlight& h);
void to_json(Json& j, const SequenceBox& b);
void from_json(const Json& j, SequenceBox& b);

} // namespace tarlo
