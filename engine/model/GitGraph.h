#pragma once
// The commits and branch tracks of a git graph diagram.

#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

enum class GitCommitType { normal, highlight, reverse };
TARLO_RAW_VALUES(GitCommitType, "normal", "highlight", "reverse")

struct GitCommitNode {
    std::string id{};
    std::string branch{};
    // 0-based position along the history axis.
    int64_t column = 0;
    std::optional<std::string> tag{};
    GitCommitType type = GitCommitType::normal;
    bool isMerge = false;
    // First parent first; may name ids no commit has.
    std::vector<std::string> parents{};
    // Set (true) only when the id was written in the source rather than made up; only such ids
    // are drawn.
    std::optional<bool> hasWrittenID{};

    friend bool operator==(const GitCommitNode&, const GitCommitNode&) = default;
};

struct GitBranchLane {
    std::string name{};
    int64_t lane = 0;

    friend bool operator==(const GitBranchLane&, const GitBranchLane&) = default;
};

struct GitGraphData {
    std::vector<GitCommitNode> commits{};
    std::vector<GitBranchLane> branches{};
    bool isVertical = false;
    // Set (true) only when a vertical history runs upward, its first commit at the bottom.
    std::optional<bool> isBottomToTop{};
    // Each set (true) only when so configured: no branch names, no commit ids; ids turned aslant
    // (the reader sets it unless configured off).
    std::optional<bool> hidesBranches{};
    std::optional<bool> hidesCommitLabels{};
    std::optional<bool> rotatesCommitLabels{};

    friend bool operator==(const GitGraphData&, const GitGraphData&) = default;
};

void to_json(Json& j, const GitCommitNode& c);
void from_json(const Json& j, GitCommitNode& c);
void to_json(Json& j, const GitBranchLane& b);
void from_json(const Json& j, GitBranchLane& b);
void to_json(Json& j, const GitGraphData& g);
void from_json(const Json& j, GitGraphData& g);

} // namespace tarlo
