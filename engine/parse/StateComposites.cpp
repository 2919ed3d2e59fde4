#include "engine/parse/StateComposites.h"

#include "engine/parse/GroupEnds.h"

#include <algorithm>
#include <unordered_set>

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
        if (auto outer = parent_.find(id); outer != parent_.end()) group.parent = outer->second;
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
    // A composite is drawn when it holds a state, directly or through the composites inside it;
    // inner ones come later, so one pass from the back reaches every outer one.
    std::unordered_set<std::string> holding;
    for (auto g = result.rbegin(); g != result.rend(); ++g)
        if (!g->nodeIDs.empty() || holding.contains(g->id)) {
            holding.insert(g->id);
            if (g->parent) holding.insert(*g->parent);
        }
    std::erase_if(result, [&](const Group& g) { return !holding.contains(g.id); });
    return result;
}

} // namespace tarlo
