#include "engine/parse/GroupEnds.h"

#include <algorithm>
#include <unordered_set>

namespace tarlo {

void resolveGroupEnds(std::vector<Node>& nodes, std::vector<Group>& groups,
                      const std::function<bool(const std::string&)>& keep) {
    std::unordered_set<std::string> standIns, parents;
    for (const Group& group : groups)
        if (group.parent) parents.insert(*group.parent);
    for (const Group& group : groups) {
        // A group with nothing else inside has no frame for an edge to end on: the node stays.
        bool framesOthers =
            parents.contains(group.id) || std::any_of(group.nodeIDs.begin(), group.nodeIDs.end(),
                                                      [&](const std::string& id) { return id != group.id; });
        if (framesOthers && !keep(group.id)) standIns.insert(group.id);
    }
    if (standIns.empty()) return;
    std::erase_if(nodes, [&](const Node& n) { return standIns.contains(n.id); });
    for (Group& group : groups)
        std::erase_if(group.nodeIDs, [&](const std::string& id) { return standIns.contains(id); });
}

} // namespace tarlo
