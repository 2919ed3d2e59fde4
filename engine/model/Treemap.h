#pragma once
// The forest of a treemap diagram. Nodes nest without limit, so copying, comparing, coding and
// destroying a node all walk the tree with an explicit stack instead of recursion.

#include "engine/model/JsonCoding.h"
#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct TreemapNode {
    std::string id{};
    std::string label{};
    // The node's own value: absent unless a positive finite number was written.
    std::optional<double> value{};
    std::vector<TreemapNode> children{};
    // The look its class gives it, where one does.
    std::optional<NodeStyle> style{};

    TreemapNode() = default;
    TreemapNode(std::string id, std::string label, std::optional<double> value = std::nullopt,
                std::vector<TreemapNode> children = {}, std::optional<NodeStyle> style = std::nullopt);
    TreemapNode(const TreemapNode& other);
    TreemapNode(TreemapNode&& other) noexcept = default;
    TreemapNode& operator=(const TreemapNode& other);
    TreemapNode& operator=(TreemapNode&& other) noexcept;
    ~TreemapNode();

    friend bool operator==(const TreemapNode& a, const TreemapNode& b);
};

struct TreemapData {
    std::vector<TreemapNode> roots{};
    // How values are written (a number format specifier such as "$,.2f"); "," unset.
    std::optional<std::string> valueFormat{};

    friend bool operator==(const TreemapData&, const TreemapData&) = default;
};

// Number of leaves of a forest: a childless node counts 1.
int64_t treemapLeafCount(const std::vector<TreemapNode>& nodes);

void to_json(Json& j, const TreemapNode& n);
void from_json(const Json& j, TreemapNode& n);
void to_json(Json& j, const TreemapData& d);
void from_json(const Json& j, TreemapData& d);

} // namespace tarlo
