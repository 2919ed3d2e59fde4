#pragma once
// Composite states of a state diagram: the states first named inside one are drawn inside its
// frame, and transitions to or from the composite end on that frame. A "--" line divides a
// composite into concurrent regions, each an unlabelled group inside it with its own start and end.

#include "engine/model/Group.h"
#include "engine/model/Node.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarlo {

struct StateComposites {
    std::vector<std::string> open; // innermost last

    void opened(const std::string& id);
    void closed() { open.pop_back(); }
    // A "--" line: the innermost open composite starts its next region.
    void divided();
    // A state seen for the first time belongs to the innermost open composite, or its region.
    void declared(const std::string& id);
    // Where "[*]" is read: the innermost open composite, or its region past the first one (the
    // first region keeps the composite's own start and end). Empty at the top level.
    std::string scope() const;
    // One group per composite that holds states (directly or in composites inside it), captioned
    // with its name and nested in its own composite, and one unlabelled group per region of a
    // composite divided into two or more that hold states; states get their innermost group's id,
    // and the composite itself stops being a box.
    std::vector<Group> groups(std::vector<Node>& nodes) const;

  private:
    std::string container() const; // where a state declared now belongs

    std::vector<std::string> order_;                      // composites and regions, outer ones first
    std::unordered_map<std::string, std::string> parent_; // state, composite or region -> its container
    std::unordered_map<std::string, int> regionCount_;    // composite -> regions so far (0: undivided)
    std::unordered_set<std::string> regions_;
};

} // namespace tarlo
