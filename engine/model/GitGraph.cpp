#include "engine/model/GitGraph.h"

namespace tarlo {

void to_json(Json& j, const GitCommitNode& c) {
    Json out = Json::object();
    setField(out, "id", c.id);
    setField(out, "branch", c.branch);
    setField(out, "column", c.column);
    setOptionalField(out, "tag", c.tag);
    setField(out, "type", c.type);
    setField(out, "isMerge", c.isMerge);
    setField(out, "parents", c.parents);
    j = std::move(out);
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
    Json out = Json::object();
    setField(out, "name", b.name);
    setField(out, "lane", b.lane);
    j = std::move(out);
}

void from_json(const Json& j, GitBranchLane& b) {
    expectJsonObject(j, "GitBranchLane");
    b.name = requiredField<std::string>(j, "name");
    b.lane = requiredField<int64_t>(j, "lane");
}

void to_json(Json& j, const GitGraphData& g) {
    Json out = Json::object();
    setField(out, "commits", g.commits);
    setField(out, "branches", g.branches);
    setField(out, "isVertical", g.isVertical);
    j = std::move(out);
}

void from_json(const Json& j, GitGraphData& g) {
    expectJsonObject(j, "GitGraphData");
    g.commits = requiredField<std::vector<GitCommitNode>>(j, "commits");
    g.branches = requiredField<std::vector<GitBranchLane>>(j, "branches");
    g.isVertical = requiredField<bool>(j, "isVertical");
}

} // namespace tarlo
