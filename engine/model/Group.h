#pragma once
// Groups of nodes and the notes attached to nodes.

#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo {

struct Group {
    std::string id{};
    std::string label{};
    std::vector<std::string> nodeIDs{};
    std::optional<Point> position{};
    std::optional<std::string> caption{};
    std::optional<Hint> hint{};
    std::optional<std::string> parent{}; // id of the group this one is drawn inside
    std::optional<NodeStyle> style{};    // its frame's fill, stroke and title colour, where set

    // A group whose label is the given one, or its id when none is given.
    static Group make(std::string id, std::optional<std::string> label = std::nullopt,
                      std::vector<std::string> nodeIDs = {});

    friend bool operator==(const Group&, const Group&) = default;
};

// Each group's parent as an index into groups (the first group of that id), or -1 at the top
// level: a parent that is unknown, or that would close a cycle, counts as none.
std::vector<int> groupParents(const std::vector<Group>& groups);
// Each group's depth under the given parents: 0 at the top level.
std::vector<int> groupDepths(const std::vector<int>& parents);

// Which groups lie inside which, by the first group of each id.
class GroupTree {
  public:
    explicit GroupTree(const std::vector<Group>& groups);
    // Whether group inner is group outer or lies inside it; false when either is unknown.
    bool within(const std::string& inner, const std::string& outer) const;

  private:
    std::unordered_map<std::string, int> index_;
    std::vector<int> enter_, leave_; // per group: its span in a walk of the tree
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
