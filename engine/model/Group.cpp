/*
 * Builds groups, resolves their nesting and ties groups and notes to JSON. groupParents turns
 * parent ids into indices and breaks cycles; groupDepths and GroupTree both rely on that
 * cycle-free result. GroupTree walks the tree once and gives each group a span, so within() needs
 * only two lookups and two comparisons.
 */
#include "engine/model/Group.h"

#include <unordered_map>

namespace tarlo {

Group Group::make(std::string id, std::optional<std::string> label, std::vector<std::string> nodeIDs) {
    Group group;
    // The label copies id here, before the next line moves it away.
    group.label = label ? std::move(*label) : id;
    group.id = std::move(id);
    group.nodeIDs = std::move(nodeIDs);
    return group;
}

std::vector<int> groupParents(const std::vector<Group>& groups) {
    std::unordered_map<std::string, int> firstOf;
    // try_emplace keeps the first index of a repeated id, so children attach to the first group
    // that bears it.
    for (size_t k = 0; k < groups.size(); ++k) firstOf.try_emplace(groups[k].id, static_cast<int>(k));
    std::vector<int> parents(groups.size(), -1);
    for (size_t k = 0; k < groups.size(); ++k)
        if (groups[k].parent)
            if (auto it = firstOf.find(*groups[k].parent); it != firstOf.end()) parents[k] = it->second;
    // Walks every chain once, without recursion: deep nesting must not exhaust the stack.
    enum : char { unseen, onPath, done };
    std::vector<char> state(groups.size(), unseen);
    std::vector<int> path;
    for (size_t k = 0; k < groups.size(); ++k) {
        path.clear();
        int g = static_cast<int>(k);
        while (g != -1 && state[g] == unseen) {
            state[g] = onPath;
            path.push_back(g);
            g = parents[g];
        }
        // Meeting a group of the current path means a cycle, and the last group walked loses its
        // parent. With parents 0 to 1, 1 to 2 and 2 to 0, the path is 0, 1, 2 and group 2 becomes
        // top level. A group that names itself is cut the same way.
        if (g != -1 && state[g] == onPath) parents[path.back()] = -1;
        for (int v : path) state[v] = done;
    }
    return parents;
}

// The parents must be free of cycles, as groupParents leaves them, or the inner loop would never
// end.
std::vector<int> groupDepths(const std::vector<int>& parents) {
    std::vector<int> depths(parents.size(), -1), path;
    for (size_t k = 0; k < parents.size(); ++k) {
        path.clear();
        int g = static_cast<int>(k);
        while (g != -1 && depths[g] == -1) {
            path.push_back(g);
            g = parents[g];
        }
        int depth = g == -1 ? -1 : depths[g];
        // The path runs inward to outward, so depths are filled from its far end. Parents {1, 2,
        // -1} give depths {2, 1, 0}.
        for (auto v = path.rbegin(); v != path.rend(); ++v) depths[*v] = ++depth;
    }
    return depths;
}

GroupTree::GroupTree(const std::vector<Group>& groups) : enter_(groups.size()), leave_(groups.size()) {
    const std::vector<int> parents = groupParents(groups);
    std::vector<std::vector<int>> children(groups.size() + 1); // 0: the top level
    for (size_t k = 0; k < groups.size(); ++k) {
        index_.try_emplace(groups[k].id, static_cast<int>(k));
        children[parents[k] + 1].push_back(static_cast<int>(k));
    }
    int clock = 0;
    std::vector<std::pair<int, size_t>> stack{{-1, 0}}; // container, next child
    while (!stack.empty()) {
        auto& [container, next] = stack.back();
        if (next < children[container + 1].size()) {
            // next advances before the push, since emplace_back may move the stack and leave both
            // references dangling.
            int child = children[container + 1][next++];
            enter_[child] = clock++;
            stack.emplace_back(child, 0);
            continue;
        }
        if (container >= 0) leave_[container] = clock++;
        stack.pop_back();
    }
}

bool GroupTree::within(const std::string& inner, const std::string& outer) const {
    auto i = index_.find(inner), o = index_.find(outer);
    if (i == index_.end() || o == index_.end()) return false;
    // A nested span lies inside its container's. If A holds only B, A spans 0 to 3 and B 1 to 2.
    // The equal signs make a group lie within itself.
    return enter_[o->second] <= enter_[i->second] && leave_[i->second] <= leave_[o->second];
}

namespace {

constexpr auto kGroup = jsonRecord<Group>(
    "Group", //
    jsonField("id", &Group::id), jsonField("label", &Group::label), jsonField("nodeIDs", &Group::nodeIDs),
    jsonField("position", &Group::position), jsonField("caption", &Group::caption),
    jsonField("hint", &Group::hint), jsonField("parent", &Group::parent), jsonField("style", &Group::style));

constexpr auto kNote = jsonRecord<Note>(
    "Note", //
    jsonField("id", &Note::id), jsonField("text", &Note::text), jsonField("nodeIDs", &Note::nodeIDs),
    jsonField("placement", &Note::placement), jsonField("order", &Note::order));

} // namespace

TARLO_JSON_CODING(Group, kGroup)
TARLO_JSON_CODING(Note, kNote)

} // namespace tarlo
