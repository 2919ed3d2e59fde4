#include "engine/model/GitGraph.h"

namespace tarlo {

void to_json(Json& j, const GitCommitNode& c) {
    j = Json::object();
    setField(j, "id", c.id);
    setField(j, "branch", c.branch);
    setField(j, "column", c.column);
    setOptionalField(j, "tag", c.tag);
    setField(j, "type", c.type);
    setField(j, "isMerge", c.isMerge);
    setField(j, "parents", c.parents);
}

void from_json(const Json& j, GitCommitNode& c) {
    expectJsonObject(j, "GitCommitNode");
    c.id = requiredField<std::string>(j, "id");
    c.branch = requiredField<std::string>(j, "branch");
    c.column = requiredField<int64_t>(j, "column");
    c.tag = optionalField<std::string>(j, "tag");
    c.type = requiredField<GitCommitType>(j, "type");
    c.isMerge = requiredField<bool>(j, "isMerge");
    c.parents = requiredField<std::vector<std::string>>(j, "parents");
}

void to_json(Json& j, const GitBranchLane& b) {
    j = Json::object();
    setField(j, "name", b.name);
    setField(j, "lane", b.lane);
}

void from_json(const Json& j, GitBranchLane& b) {
    expectJsonObject(j, "GitBranchLane");
    b.name = requiredField<std::string>(j, "name");
    b.lane = requiredField<int64_t>(j, "lane");
}

void to_json(Json& j, const GitGraphData& g) {
    j = Json::object();
    setField(j, "commits", g.commits);
    setField(j, "branches", g.branches);
    setField(j, "isVertical", g.isVertical);
}

void from_json(const Json& j, GitGraphData& g) {
    expectJsonObject(j, "GitGraphData");
    g.commits = requiredField<std::vector<GitCommitNode>>(j, "commits");
    g.branches = requiredField<std::vector<GitBranchLane>>(j, "branches");
    g.isVertical = requiredField<bool>(j, "isVertical");
}

} // namespace tarlo
