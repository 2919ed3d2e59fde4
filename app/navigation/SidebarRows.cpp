#include "app/navigation/SidebarRows.h"

#include "app/devtools/PerfLog.h"

#include <unicode/unistr.h>

#include <unordered_map>

namespace tarlo {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Full case folding; ASCII (most names) without a detour through UTF-16.
void foldInto(std::string_view s, std::string& out) {
    out.clear();
    if (isAscii(s)) {
        out.reserve(s.size());
        for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        return;
    }
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.foldCase();
    u.toUTF8String(out);
}

// One folded needle, matched against many names.
class Matcher {
  public:
    explicit Matcher(std::string_view filter) { foldInto(filter, needle_); }
    bool operator()(std::string_view name) const {
        if (needle_.empty()) return true;
        foldInto(name, scratch_);
        return scratch_.find(needle_) != std::string::npos;
    }

  private:
    std::string needle_;
    mutable std::string scratch_;
};

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<TarloTreeNode> filterNode(const TarloTreeNode& node, const Matcher& matches) {
    if (node.doc) return matches(node.name) ? std::optional<TarloTreeNode>(node) : std::nullopt;
    if (matches(node.name)) return node;
    std::vector<TarloTreeNode> kept;
    if (node.children)
        for (const TarloTreeNode& child : *node.children)
            if (std::optional<TarloTreeNode> k = filterNode(child, matches)) kept.push_back(std::move(*k));
    if (kept.empty()) return std::nullopt;
    return TarloTreeNode{node.id, node.name, std::nullopt, std::move(kept)};
}

std::vector<TarloTreeNode> filterNodes(const std::vector<TarloTreeNode>& nodes, const Matcher& matches) {
    std::vector<TarloTreeNode> kept;
    for (const TarloTreeNode& node : nodes)
        if (std::optional<TarloTreeNode> k = filterNode(node, matches)) kept.push_back(std::move(*k));
    return kept;
}

const TarloDocRef* firstDocument(const std::vector<TarloTreeNode>& nodes) {
    for (const TarloTreeNode& node : nodes)
        if (node.doc) return &*node.doc;
    return nullptr;
}

} // namespace

// Folder nodes of the unfiltered trees by id.
struct SidebarFolderIndex {
    std::unordered_map<std::string_view, const TarloTreeNode*> folders;
    void add(const std::vector<TarloTreeNode>& nodes) {
        for (const TarloTreeNode& node : nodes) {
            if (node.doc) continue;
            folders.emplace(node.id, &node);
            if (node.children) add(*node.children);
        }
    }
    const TarloTreeNode& lookUp(const TarloTreeNode& shown) const {
        auto it = folders.find(shown.id);
        return it == folders.end() ? shown : *it->second;
    }
};

std::string sidebarFilterText(std::string_view text) {
    // Spaces and tabs, and every other white space except line breaks.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

bool localizedContains(std::string_view name, std::string_view needle) {
    return Matcher(needle)(name);
}

std::string rootDropFolder(const RootGroup& group) {
    if (const TarloDocRef* d = firstDocument(group.nodes)) return parentOf(d->path);
    return group.id + "/tarlo";
}

std::string folderDropFolder(const TarloTreeNode& folder) {
    if (folder.children)
        if (const TarloDocRef* d = firstDocument(*folder.children)) return parentOf(d->path);
    return folder.id;
}

std::optional<std::string> themeFolder(const RootGroup& group) {
    if (const TarloDocRef* d = firstDocument(group.nodes)) return parentOf(d->path);
    return std::nullopt;
}

std::optional<std::string> themeFolder(const TarloTreeNode& folder) {
    if (folder.children)
        if (const TarloDocRef* d = firstDocument(*folder.children)) return parentOf(d->path);
    return std::nullopt;
}

std::vector<RootGroup> filterRootGroups(const std::vector<RootGroup>& groups, std::string_view filter) {
    Matcher matches(filter);
    std::vector<RootGroup> kept;
    for (const RootGroup& group : groups) {
        if (matches(group.name)) {
            kept.push_back(group);
            continue;
        }
        std::vector<TarloTreeNode> nodes = filterNodes(group.nodes, matches);
        if (!nodes.empty()) kept.push_back(RootGroup{group.id, group.name, std::move(nodes)});
    }
    return kept;
}

std::vector<TarloTreeNode> filterTreeNodes(const std::vector<TarloTreeNode>& nodes, std::string_view filter) {
    return filterNodes(nodes, Matcher(filter));
}

std::optional<TarloTreeNode> filterTreeNode(const TarloTreeNode& node, std::string_view filter) {
    return filterNode(node, Matcher(filter));
}

std::vector<TarloTreeNode> filteredPinnedNodes(const std::vector<TarloTreeNode>& pinnedInShownGroups,
                                               std::string_view filter) {
    if (filter.empty()) return pinnedInShownGroups;
    return filterTreeNodes(pinnedInShownGroups, filter);
}

void appendNodeRows(const TarloTreeNode& node, int depth, std::string_view prefix,
                    const std::set<std::string>& collapsed, const std::optional<std::string>& sectionID,
                    std::vector<SidebarRow>& rows, const SidebarFolderIndex* unfiltered) {
    SidebarRow row;
    row.id.reserve(prefix.size() + node.id.size());
    row.id.append(prefix).append(node.id);
    row.depth = depth;
    row.sectionID = sectionID;
    row.path = node.id;
    row.title = node.name;
    if (node.doc) {
        row.kind = SidebarRow::Kind::leaf;
        if (sectionID)
            row.dropDir = node.doc->parentDirPath.empty() ? parentOf(node.id) : node.doc->parentDirPath;
        row.doc = node.doc;
        rows.push_back(std::move(row));
        return;
    }
    const TarloTreeNode& whole = unfiltered ? unfiltered->lookUp(node) : node;
    row.kind = SidebarRow::Kind::folder;
    row.isExpanded = !collapsed.count(node.id);
    row.collapseKey = node.id;
    if (sectionID) row.dropDir = folderDropFolder(whole);
    row.themeFolder = themeFolder(whole);
    bool expanded = row.isExpanded;
    std::optional<std::string> dropDir = row.dropDir;
    rows.push_back(std::move(row));
    if (!expanded) return;
    if (node.children && !node.children->empty()) {
        for (const TarloTreeNode& child : *node.children)
            appendNodeRows(child, depth + 1, prefix, collapsed, sectionID, rows, unfiltered);
        return;
    }
    SidebarRow empty;
    empty.id = "empty:" + std::string(prefix) + node.id;
    empty.kind = SidebarRow::Kind::emptyFolder;
    empty.depth = depth + 1;
    empty.sectionID = sectionID;
    empty.dropDir = std::move(dropDir);
    empty.path = node.id;
    rows.push_back(std::move(empty));
}

const std::vector<SidebarRow>&
buildSidebarRows(const std::vector<RootGroup>& groups, const std::set<std::string>& pinnedPaths,
                 const std::set<std::string>& collapsed, int64_t treeRevision, std::string_view pinnedKey,
                 std::string_view filterText, const std::function<std::vector<TarloTreeNode>()>& pinnedNodes,
                 SidebarRowsCache& cache, const std::vector<TarloDocRef>& looseDocs,
                 const std::vector<RootGroup>* unfilteredGroups) {
    SidebarRowsCache::Key key{treeRevision, pinnedPaths, collapsed, std::string(filterText)};
    if (cache.cachedKey && *cache.cachedKey == key) return cache.cachedRows;
    PerfLog::Interval interval = PerfLog::begin("sidebarRows");

    std::optional<SidebarFolderIndex> index;
    if (unfilteredGroups) {
        index.emplace();
        for (const RootGroup& g : *unfilteredGroups) index->add(g.nodes);
    }
    const SidebarFolderIndex* unfiltered = index ? &*index : nullptr;
    auto wholeGroup = [&](const RootGroup& shown) -> const RootGroup& {
        if (unfilteredGroups)
            for (const RootGroup& g : *unfilteredGroups)
                if (g.id == shown.id) return g;
        return shown;
    };

    std::vector<SidebarRow> rows;
    std::vector<TarloTreeNode> pinned = pinnedNodes ? pinnedNodes() : std::vector<TarloTreeNode>{};
    if (!pinned.empty()) {
        SidebarRow header;
        header.id = "pinned";
        header.kind = SidebarRow::Kind::pinnedHeader;
        header.isExpanded = !collapsed.count(std::string(pinnedKey));
        header.collapseKey = std::string(pinnedKey);
        header.title = "Pinned";
        bool expanded = header.isExpanded;
        rows.push_back(std::move(header));
        if (expanded)
            for (const TarloTreeNode& node : pinned)
                appendNodeRows(node, 1, "pinned:", collapsed, std::nullopt, rows, unfiltered);
    }
    for (const RootGroup& group : groups) {
        const RootGroup& whole = wholeGroup(group);
        SidebarRow header;
        header.id = "root:" + group.id;
        header.kind = SidebarRow::Kind::root;
        header.isExpanded = !collapsed.count(group.id);
        header.collapseKey = group.id;
        header.sectionID = group.id;
        header.dropDir = rootDropFolder(whole);
        header.path = group.id;
        header.title = group.name;
        header.themeFolder = themeFolder(whole);
        bool expanded = header.isExpanded;
        std::optional<std::string> dropDir = header.dropDir;
        rows.push_back(std::move(header));
        if (!expanded) continue;
        if (group.nodes.empty()) {
            SidebarRow empty;
            empty.id = "empty:" + group.id;
            empty.kind = SidebarRow::Kind::emptyFolder;
            empty.depth = 1;
            empty.sectionID = group.id;
            empty.dropDir = std::move(dropDir);
            empty.path = group.id;
            rows.push_back(std::move(empty));
            continue;
        }
        std::optional<std::string> section = group.id;
        for (const TarloTreeNode& node : group.nodes)
            appendNodeRows(node, 1, "main:", collapsed, section, rows, unfiltered);
    }
    for (const TarloDocRef& doc : looseDocs) {
        SidebarRow row;
        row.id = "loose:" + doc.path;
        row.kind = SidebarRow::Kind::leaf;
        row.path = doc.path;
        row.title = doc.name;
        row.doc = doc;
        rows.push_back(std::move(row));
    }

    PerfLog::end(interval);
    cache.cachedKey = std::move(key);
    cache.cachedRows = std::move(rows);
    return cache.cachedRows;
}

} // namespace tarlo
