/*
 * Copies, compares, counts, destroys and codes treemap trees with explicit work stacks in place of
 * recursion, so a very deep tree uses heap memory and not the call stack. The walks that build a
 * tree share one pattern: fill a node's whole child list, then take the addresses of its elements,
 * because a list that grew later could move them. The copy constructor, assignments and destructor
 * depend on each other, so a change to one must keep the others free of recursion.
 */
#include "engine/model/Treemap.h"

#include <utility>

namespace tarlo {
namespace {

// Copies src's children under dst level by level; every child vector is reserved before its
// elements' addresses are taken, so the pointers stay valid.
void copyChildren(const TreemapNode& src, TreemapNode& dst) {
    // dst must start without children, since source and copy are paired by the same index.
    std::vector<std::pair<const TreemapNode*, TreemapNode*>> work{{&src, &dst}};
    while (!work.empty()) {
        // The pair is copied out, not bound by reference, because pop_back destroys the element.
        auto [from, to] = work.back();
        work.pop_back();
        to->children.reserve(from->children.size());
        // Each child is made from its own fields and an empty list. Copying it whole would run its
        // copy constructor, which calls this function again, one level deeper each time.
        for (const TreemapNode& child : from->children)
            to->children.emplace_back(child.id, child.label, child.value, std::vector<TreemapNode>{},
                                      child.style);
        for (size_t i = 0; i < from->children.size(); ++i)
            work.emplace_back(&from->children[i], &to->children[i]);
    }
}

// Dismantles a subtree without recursion: children are moved onto a stack before their parent dies.
void releaseChildren(std::vector<TreemapNode>& children) {
    // Also ends the nested call made when a node of the loop below is destroyed: its children are
    // already gone by then.
    if (children.empty()) return;
    std::vector<TreemapNode> stack = std::move(children);
    children.clear();
    while (!stack.empty()) {
        TreemapNode node = std::move(stack.back());
        stack.pop_back();
        for (TreemapNode& child : node.children) stack.push_back(std::move(child));
        node.children.clear();
    }
}

// A node's own fields; its children are coded by the walks below, which need no recursion.
constexpr auto kTreemapNodeHead =
    jsonRecord<TreemapNode>("TreemapNode", //
                            jsonField("id", &TreemapNode::id), jsonField("label", &TreemapNode::label),
                            jsonField("value", &TreemapNode::value), jsonField("style", &TreemapNode::style));

constexpr auto kTreemapData = jsonRecord<TreemapData>("TreemapData", //
                                                      jsonField("roots", &TreemapData::roots),
                                                      jsonField("valueFormat", &TreemapData::valueFormat));

// A missing key and a null fail alike, so a leaf must carry an empty array. The result refers into
// j, which lets from_json keep its address while j lives.
const Json& childrenOf(const Json& j) {
    auto it = j.find("children");
    if (it == j.end() || it->is_null()) jsonFail("missing key \"children\"");
    if (!it->is_array()) jsonFail("expected an array for \"children\"");
    return *it;
}

} // namespace

TreemapNode::TreemapNode(std::string id, std::string label, std::optional<double> value,
                         std::vector<TreemapNode> children, std::optional<NodeStyle> style)
    : id(std::move(id)), label(std::move(label)), value(value), children(std::move(children)),
      style(std::move(style)) {}

// Leaves children empty in the initialisers, as copyChildren requires.
TreemapNode::TreemapNode(const TreemapNode& other)
    : id(other.id), label(other.label), value(other.value), style(other.style) {
    copyChildren(other, *this);
}

TreemapNode& TreemapNode::operator=(const TreemapNode& other) {
    // The full copy is made first, so a failure while copying leaves this node as it was, and
    // other may be part of this node's own subtree.
    if (this != &other) *this = TreemapNode(other);
    return *this;
}

TreemapNode& TreemapNode::operator=(TreemapNode&& other) noexcept {
    if (this != &other) {
        // other may live inside this node's subtree: take it before the old children go.
        TreemapNode taken(std::move(other));
        // Swapped member by member, since std::swap on whole nodes would call this operator again.
        // The old children end up in taken and are released when it goes out of scope.
        std::swap(id, taken.id);
        std::swap(label, taken.label);
        std::swap(value, taken.value);
        std::swap(children, taken.children);
        std::swap(style, taken.style);
    }
    return *this;
}

TreemapNode::~TreemapNode() {
    // Left to the vector alone, destruction would nest one call per level of the tree.
    releaseChildren(children);
}

bool operator==(const TreemapNode& a, const TreemapNode& b) {
    std::vector<std::pair<const TreemapNode*, const TreemapNode*>> work{{&a, &b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        // The child counts are compared before any pair is pushed, so the index used below is
        // valid on both sides.
        if (x->id != y->id || x->label != y->label || x->value != y->value || x->style != y->style ||
            x->children.size() != y->children.size())
            return false;
        // Pushed in reverse so siblings are compared in order.
        for (size_t i = x->children.size(); i-- > 0;) work.emplace_back(&x->children[i], &y->children[i]);
    }
    return true;
}

// A root without children counts as a leaf: one root with three childless children and another
// with none give 4, and an empty list gives 0.
int64_t treemapLeafCount(const std::vector<TreemapNode>& nodes) {
    int64_t leaves = 0;
    std::vector<const TreemapNode*> work;
    for (const auto& n : nodes) work.push_back(&n);
    while (!work.empty()) {
        const TreemapNode* n = work.back();
        work.pop_back();
        if (n->children.empty()) ++leaves;
        for (const auto& c : n->children) work.push_back(&c);
    }
    return leaves;
}

void to_json(Json& j, const TreemapNode& n) {
    Json root = kTreemapNodeHead.encode(n);
    root["children"] = Json::array();
    std::vector<std::pair<const TreemapNode*, Json*>> work{{&n, &root["children"]}};
    while (!work.empty()) {
        auto [node, array] = work.back();
        work.pop_back();
        // The array's underlying vector is used so that its room can be reserved in one go.
        auto& items = array->get_ref<Json::array_t&>();
        items.reserve(node->children.size());
        for (const TreemapNode& child : node->children) {
            items.push_back(kTreemapNodeHead.encode(child));
            // Written for leaves as well, because reading demands the key on every node.
            items.back()["children"] = Json::array();
        }
        for (size_t i = 0; i < node->children.size(); ++i)
            work.emplace_back(&node->children[i], &items[i]["children"]);
    }
    j = std::move(root);
}

void from_json(const Json& j, TreemapNode& n) {
    // Decoded into a local, so input that fails partway leaves n unchanged.
    TreemapNode root;
    kTreemapNodeHead.decode(j, root);
    std::vector<std::pair<const Json*, TreemapNode*>> work{{&childrenOf(j), &root}};
    while (!work.empty()) {
        auto [array, node] = work.back();
        work.pop_back();
        node->children.reserve(array->size());
        for (const Json& item : *array) {
            node->children.emplace_back();
            kTreemapNodeHead.decode(item, node->children.back());
        }
        // Runs once all items are decoded, so the lists match index for index. The last sibling is
        // expanded first, but the order of children is already fixed: for A and B, B's subtree is
        // read before A's and A still stands first.
        for (size_t i = 0; i < array->size(); ++i)
            work.emplace_back(&childrenOf((*array)[i]), &node->children[i]);
    }
    n = std::move(root);
}

TARLO_JSON_CODING(TreemapData, kTreemapData)

} // namespace tarlo
