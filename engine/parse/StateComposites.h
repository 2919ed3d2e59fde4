#pragma once
// Composite states of a state diagram: the states first named inside one are drawn inside its
// frame, and transitions to or from the composite end on that frame.

#include "engine/model/Group.h"
#include "engine/model/Node.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo {

struct StateComposites {
    std::vector<std::string> open; // innermost last

    void opened(const std::string& id);
    void closed() { open.pop_back(); }
    // A state seen for the first time belongs to the innermost open composite.
    void declared(const std::string& id);
    // One group per composite that holds states (directly or in composites inside it), captioned
    // with its name and nested in its own composite; its states get its id as their group, and
    // the composite itself stops being a box.
    std::vector<Group> groups(std::vector<Node>& nodes) const;

  private:
    std::vector<std::string> order_;                      // composites, as first opened
    std::unordered_map<std::string, std::string> parent_; // state id -> its composite
};

} // namespace tarlo
