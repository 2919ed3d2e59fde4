/*
 * Ties the git graph records to their JSON keys, with one table for a commit, one for a branch
 * lane and one for the graph that holds lists of both. A commit refers to its branch and parents
 * by plain strings, and nothing here checks that they match a lane or another commit.
 */
#include "engine/model/GitGraph.h"

namespace tarlo {

namespace {

constexpr auto kGitCommitNode = jsonRecord<GitCommitNode>(
    "GitCommitNode", //
    jsonField("id", &GitCommitNode::id), jsonField("branch", &GitCommitNode::branch),
    jsonField("column", &GitCommitNode::column), jsonField("tag", &GitCommitNode::tag),
    jsonField("type", &GitCommitNode::type), jsonField("isMerge", &GitCommitNode::isMerge),
    jsonField("parents", &GitCommitNode::parents), jsonField("hasWrittenID", &GitCommitNode::hasWrittenID));

constexpr auto kGitBranchLane = jsonRecord<GitBranchLane>("GitBranchLane", //
                                                          jsonField("name", &GitBranchLane::name),
                                                          jsonField("lane", &GitBranchLane::lane));

// The elements of commits and branches are records themselves, so a change to either table above
// also changes the JSON of a whole graph.
constexpr auto kGitGraphData = jsonRecord<GitGraphData>(
    "GitGraphData", //
    jsonField("commits", &GitGraphData::commits), jsonField("branches", &GitGraphData::branches),
    jsonField("isVertical", &GitGraphData::isVertical),
    jsonField("isBottomToTop", &GitGraphData::isBottomToTop),
    jsonField("hidesBranches", &GitGraphData::hidesBranches),
    jsonField("hidesCommitLabels", &GitGraphData::hidesCommitLabels),
    jsonField("rotatesCommitLabels", &GitGraphData::rotatesCommitLabels));

} // namespace

TARLO_JSON_CODING(GitCommitNode, kGitCommitNode)
TARLO_JSON_CODING(GitBranchLane, kGitBranchLane)
TARLO_JSON_CODING(GitGraphData, kGitGraphData)

} // namespace tarlo
