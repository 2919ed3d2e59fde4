/*
 * Turns a flat list of documents into nested nodes. buildRootTree walks each path below the root
 * and grows one TreeBuilder per folder; build then turns these recursively into sorted nodes,
 * folders first. collapseSameNamedFolders merges chains in the result, and a lone top folder named
 * like the root is dropped last. One SortKeys serves the whole build, so a name that recurs in
 * several folders has its key computed once. The builders point into the caller's documents, which
 * must stay in place until the call returns.
 */
#include "app/workspace/TreeBuilder.h"

#include "app/workspace/LocalizedCompare.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarlo {

namespace {

// Sort keys of the names met in one build, each computed once. The names are kept here: a
// view into a node's name would outlive the node once sort() moves the nodes.
struct SortKeys {
    // With is_transparent and equal_to<>, find takes the string_view directly, and a string is
    // made only for a name not met before.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> keys;
    // The returned reference stays valid while keys grows, since a rehash does not move the
    // elements of an unordered_map. sort depends on this when it collects pointers.
    const std::string& operator()(std::string_view name) {
        auto it = keys.find(name);
        if (it == keys.end()) it = keys.emplace(std::string(name), localizedSortKey(name)).first;
        return it->second;
    }
    void sort(std::vector<TarloTreeNode>& nodes) {
        // Key pointers and positions are sorted in place of the nodes, so whole subtrees are moved
        // once, at the end. Equal keys keep their earlier order.
        std::vector<std::pair<const std::string*, size_t>> order;
        order.reserve(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) order.emplace_back(&(*this)(nodes[i].name), i);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return *a.first < *b.first; });
        std::vector<TarloTreeNode> sorted;
        sorted.reserve(nodes.size());
        for (const auto& entry : order) sorted.push_back(std::move(nodes[entry.second]));
        nodes = std::move(sorted);
    }
};

// One folder while the tree is being filled. Subfolders are held by unique_ptr because the type is
// still incomplete inside its own definition.
struct TreeBuilder {
    std::string name;
    std::string realPath;
    std::unordered_map<std::string, std::unique_ptr<TreeBuilder>> folders{};
    // Makes the result independent of hash order: folders whose sort keys are equal stay in the
    // order their documents came. The pointers survive a rehash, as map keys keep their address.
    std::vector<const std::string*> order{}; // keys of folders, in the order first met
    std::vector<const TarloDocRef*> docs{};

    // The path counts only when the folder is new. As "tarlo" makes no level, "/w/a" and
    // "/w/tarlo/a" meet in one folder "a", which keeps the path met first.
    TreeBuilder* child(std::string_view component, const std::string& path) {
        auto [it, added] = folders.try_emplace(std::string(component));
        if (added) {
            it->second = std::make_unique<TreeBuilder>(TreeBuilder{it->first, path});
            order.push_back(&it->first);
        }
        return it->second.get();
    }

    std::vector<TarloTreeNode> build(SortKeys& keys) const {
        std::vector<TarloTreeNode> folderNodes;
        // Room for the documents too, which are appended to this vector at the end.
        folderNodes.reserve(order.size() + docs.size());
        for (const std::string* key : order) {
            const TreeBuilder& sub = *folders.at(*key);
            // A folder node has children and no doc, a document node the reverse; later steps tell
            // them apart by doc.
            folderNodes.push_back(TarloTreeNode{sub.realPath, sub.name, std::nullopt, sub.build(keys)});
        }
        keys.sort(folderNodes);
        std::vector<TarloTreeNode> docNodes;
        docNodes.reserve(docs.size());
        for (const TarloDocRef* doc : docs)
            docNodes.push_back(TarloTreeNode{doc->path, doc->name, *doc, std::nullopt});
        // "plan.md" beside "plan.tarlo.md": two rows "plan" could not be told apart, so both
        // show their file names.
        std::unordered_map<std::string, int> named;
        // All names are counted before one is changed, so every document of a clashing group is
        // renamed, not just the later ones.
        for (const TarloTreeNode& node : docNodes) ++named[node.name];
        for (TarloTreeNode& node : docNodes)
            if (named[node.name] > 1) node.name = std::string(lastPathComponent(node.id));
        // Sorted after the renaming, because the name finally shown is the sort key.
        keys.sort(docNodes);
        folderNodes.insert(folderNodes.end(), std::make_move_iterator(docNodes.begin()),
                           std::make_move_iterator(docNodes.end()));
        return folderNodes;
    }
};

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a == b || lowercased(a) == lowercased(b);
}

bool isTransparent(std::string_view component) {
    return component.size() == 5 && lowercased(component) == "tarlo";
}

} // namespace

void sortNodesByName(std::vector<TarloTreeNode>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const TarloTreeNode& a, const TarloTreeNode& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
}

std::vector<TarloTreeNode> buildRootTree(const std::vector<TarloDocRef>& docs, const std::string& rootPath,
                                         const std::string& rootName,
                                         const std::unordered_set<std::string_view>* visiblePaths) {
    // The pointers refer to elements of docs, which is not changed during the call.
    std::vector<const TarloDocRef*> pointers;
    pointers.reserve(docs.size());
    for (const TarloDocRef& doc : docs) pointers.push_back(&doc);
    return buildRootTree(pointers, rootPath, rootName, visiblePaths);
}

std::vector<TarloTreeNode> buildRootTree(const std::vector<const TarloDocRef*>& docs,
                                         const std::string& rootPath, const std::string& rootName,
                                         const std::unordered_set<std::string_view>* visiblePaths) {
    // The root's components: "/" and each name below it.
    size_t rootLength = rootPath == "/" ? 0 : rootPath.size();
    TreeBuilder root{rootName, rootPath};
    std::string current;
    for (const TarloDocRef* doc : docs) {
        // With root "/w", "/work/a.md" is passed over because its third character is not a slash,
        // and "/w/" because nothing follows it. For root "/" the length is 0, so the slash tested
        // is the first character.
        const std::string& path = doc->path;
        // Below the root: the root followed by "/" and at least one more component.
        if (path.size() <= rootLength + 1 || path.compare(0, rootLength, rootPath, 0, rootLength) != 0 ||
            path[rootLength] != '/')
            continue;
        TreeBuilder* builder = &root;
        current.assign(rootPath, 0, rootLength);
        size_t start = rootLength + 1;
        // Each round needs a slash after the component, so the file name never becomes a folder.
        for (size_t slash = path.find('/', start); slash != std::string::npos;
             slash = path.find('/', start)) {
            std::string_view component(path.data() + start, slash - start);
            start = slash + 1;
            if (component.empty()) continue;
            // current takes in "tarlo" as well, so it stays the path on disk:
            // "/w/notes/tarlo/a/x.md" makes the folders "notes" and "a", the latter with the path
            // "/w/notes/tarlo/a".
            current += '/';
            current += component;
            if (!isTransparent(component)) builder = builder->child(component, current);
        }
        // Tested only after the walk, so a hidden document still leaves its folders in the tree.
        if (visiblePaths && !visiblePaths->count(path)) continue;
        builder->docs.push_back(doc);
    }
    SortKeys keys;
    std::vector<TarloTreeNode> nodes = collapseSameNamedFolders(root.build(keys));
    // For a root named "plan" whose only entry is a folder "Plan", that folder's content becomes
    // the top level. A document or a second entry beside it ends the loop.
    while (nodes.size() == 1 && !nodes[0].doc && sameNameIgnoringCase(nodes[0].name, rootName)) {
        // Moved out first, because the vector taken lies inside the nodes that the assignment
        // replaces.
        std::vector<TarloTreeNode> children =
            std::move(nodes[0].children).value_or(std::vector<TarloTreeNode>{});
        nodes = std::move(children);
    }
    return nodes;
}

// Works from the inside out. A folder whose sole child is a folder of the same name takes over
// that child's id and children but keeps its own name: "plan" holding only "Plan" stays "plan"
// with the inner path. A document or another folder beside the child keeps both levels.
std::vector<TarloTreeNode> collapseSameNamedFolders(std::vector<TarloTreeNode> nodes) {
    for (TarloTreeNode& node : nodes) {
        if (node.doc) continue;
        std::vector<TarloTreeNode> children =
            collapseSameNamedFolders(std::move(node.children).value_or(std::vector<TarloTreeNode>{}));
        while (children.size() == 1 && !children[0].doc &&
               sameNameIgnoringCase(children[0].name, node.name)) {
            node.id = std::move(children[0].id);
            std::vector<TarloTreeNode> inner =
                std::move(children[0].children).value_or(std::vector<TarloTreeNode>{});
            children = std::move(inner);
        }
        node.children = std::move(children);
    }
    return nodes;
}

} // namespace tarlo
