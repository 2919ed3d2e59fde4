#pragma once
// Groups of nodes and the notes attached to nodes.

#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct Group {
    std::string id{};
    std::string label{};
    std::vector<std::string> nodeIDs{};
    std::optional<Point> position{};
    std::optional<std::string> caption{};
    std::optional<Hint> hint{};

    // A group whose label is the given one, or its id when none is given.
    static Group make(std::string id, std::optional<std::string> label = std::nullopt,
                      std::vector<std::string> nodeIDs = {});

    friend bool operator==(const Group&, const Group&) = default;
};

enum class NotePlacement { over, leftOf, rightOf };
TARLO_RAW_VALUES(NotePlacement, "over", "leftOf", "rightOf")

struct Note {
    std::string id{};
    std::string text{};
    std::vector<std::string> nodeIDs{};
    NotePlacement placement = NotePlacement::over;
    // Sequence notes: the number of messages before the note; 0 for companion-block notes.
    int64_t order = 0;

    friend bool operator==(const Note&, const Note&) = default;
};

void to_json(Json& j, const Group& g);
void from_json(const Json& j, Group& g);
void to_json(Json& j, const Note& n);
void from_json(const Json& j, Note& n);

} // namespace tarlo
