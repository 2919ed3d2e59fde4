#include "engine/parse/StateComposites.h"

#include "engine/parse/GroupEnds.h"

#include <algorithm>

namespace tarlo {

void StateComposites::opened(const std::string& id) {
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
    open.push_back(id);
}

void StateComposites::declared(const std::string& id) {
    if (!open.empty() && open.back() != id) parent_.try_emplace(id, open.back());
}

std::vector<Group> StateComposites::groups(std::vector<Node>& nodes) const {
    std::vector<Group> result;
    for (const std::string& id : order_) {
        Group group = Group::make(id);
        for (Node& node : nodes) {
            auto found = parent_.find(node.id);
            if (found == parent_.end() || found->second != id) continue;
            node.groupID = id;
            group.nodeIDs.push_back(node.id);
        }
        if (auto self = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == id; });
            self != nodes.end())
            group.label = self->label;
        result.push_back(std::move(group));
    }
    resolveGroupEnds(nodes, result, [](const std::string&) { return false; });
    std::erase_if(result, [](const Group& g) { return g.nodeIDs.empty(); });
    return result;
}

} // namespace tarlo
