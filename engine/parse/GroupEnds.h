#pragma once
// An edge may end at a group: its end names the group's id, and no node of that name exists.

#include "engine/model/Group.h"
#include "engine/model/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace tarlo {

// Drops every node that only stands for a group of the same id (one that frames other nodes or
// groups),
// unless keep(id) says it is a node in its own right; it also leaves every group's member list.
void resolveGroupEnds(std::vector<Node>& nodes, std::vector<Group>& groups,
                      const std::function<bool(const std::string&)>& keep);

} // namespace tarlo
