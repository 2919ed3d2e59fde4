#include "engine/parse/StateComposites.h"

#include "engine/parse/GroupEnds.h"

#include <algorithm>

namespace tarlo {

namespace {

// No state id holds a space, so a region's id never names a state.
std::string regionID(const std::string& composite, int number) {
    return composite + " region " + std::to_string(number);
}

} // namespace

void StateComposites::opened(const std::string& id) {
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
    open.push_back(id);
}

std::string StateComposites::container() const {
    if (open.empty()) return {};
    auto count = regionCount_.find(open.back());
    return count == regionCount_.end() ? open.back() : regionID(open.back(), count->second);
}

std::string StateComposites::scope() const {
    if (open.empty()) return {};
    auto count = regionCount_.find(open.back());
    return count == regionCount_.end() || count->second == 1 ? open.back()
                                                             : regionID(open.back(), count->second);
}

void StateComposites::divided() {
    if (open.empty()) return;
    const std::string& composite = open.back();
    int& count = regionCount_[composite];
    if (count == 0) {
        // What the composite holds so far is its first region, drawn inside it: listed right
        // after it, before any composite within.
        const std::string first = regionID(composite, 1);
        for (auto& [id, parent] : parent_)
            if (parent == composite) parent = first;
        order_.insert(std::find(order_.begin(), order_.end(), composite) + 1, first);
        parent_[first] = composite;
        regions_.insert(first);
        count = 1;
    }
    const std::string next = regionID(composite, ++count);
    order_.push_back(next);
    parent_[next] = composite;
    regions_.insert(next);
}

void StateComposites::declared(const std::string& id) {
    if (!open.empty() && open.back() != id) parent_.try_emplace(id, container());
}

std::vector<Group> StateComposites::groups(std::vector<Node>& nodes) const {
    std::vector<Group> result;
    for (const std::string& id : order_) {
        const bool region = regions_.contains(id);
        Group group = Group::make(id, region ? std::optional<std::string>("") : std::nullopt);
        if (auto outer = parent_.find(id); outer != parent_.end()) group.parent = outer->second;
        for (Node& node : nodes) {
            auto found = parent_.find(node.id);
            if (found == parent_.end() || found->second != id) continue;
            node.groupID = id;
            group.nodeIDs.push_back(node.id);
        }
        if (auto self = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == id; });
            !region && self != nodes.end()) {
            group.label = self->label;
            // Its descriptions under its name, as a state's stand under its own.
            if (self->caption && !self->caption->empty()) group.caption = self->caption;
        }
        result.push_back(std::move(group));
    }
    resolveGroupEnds(nodes, result, [](const std::string&) { return false; });
    // A composite is drawn when it holds a state, directly or through the groups inside it;
    // inner ones come later, so one pass from the back reaches every outer one.
    std::unordered_set<std::string> holding;
    for (auto g = result.rbegin(); g != result.rend(); ++g)
        if (!g->nodeIDs.empty() || holding.contains(g->id)) {
            holding.insert(g->id);
            if (g->parent) holding.insert(*g->parent);
        }
    std::erase_if(result, [&](const Group& g) { return !holding.contains(g.id); });
    // A region alone in its composite divides nothing: its content belongs to the composite.
    std::unordered_map<std::string, int> shown;
    for (const Group& g : result)
        if (regions_.contains(g.id)) ++shown[*g.parent];
    std::unordered_map<std::string, std::string> folded; // region -> its composite
    for (const Group& g : result)
        if (regions_.contains(g.id) && shown[*g.parent] == 1) folded[g.id] = *g.parent;
    if (folded.empty()) return result;
    for (Group& g : result) {
        if (!g.parent) continue;
        auto into = folded.find(*g.parent);
        if (into != folded.end()) g.parent = into->second;
    }
    for (Node& node : nodes) {
        auto into = node.groupID ? folded.find(*node.groupID) : folded.end();
        if (into != folded.end()) node.groupID = into->second;
    }
    for (const auto& fold : folded) {
        auto from =
            std::find_if(result.begin(), result.end(), [&](const Group& g) { return g.id == fold.first; });
        auto to =
            std::find_if(result.begin(), result.end(), [&](const Group& g) { return g.id == fold.second; });
        to->nodeIDs.insert(to->nodeIDs.end(), from->nodeIDs.begin(), from->nodeIDs.end());
    }
    std::erase_if(result, [&](const Group& g) { return folded.contains(g.id); });
    return result;
}

} // namespace tarlo
