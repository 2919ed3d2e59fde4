/*
 * Flattens the store's folder trees into the ordered rows the sidebar shows, and prunes trees by a
 * search text. buildSidebarRows compares its inputs with the cached key; on a miss it walks the
 * pinned nodes, then the groups, then the loose documents. Tree nodes go through RowBuilder, which
 * appends a folder's row before its children's and cuts the list back to a remembered length when
 * the filter rejects what it added. A Matcher carries the folded search text through the walk. The
 * filter functions apply the same matching rules but return pruned copies of the trees.
 */
#include "app/navigation/SidebarRows.h"

#include "app/devtools/PerfLog.h"
#include "engine/text/Text.h"

#include <unicode/unistr.h>

namespace tarlo {

namespace {

// Full case folding; ASCII (most names) without a detour through UTF-16.
void foldInto(std::string_view s, std::string& out) {
    // Needed because toUTF8String appends, and Matcher hands in the same scratch string for one
    // name after another.
    out.clear();
    if (isAscii(s)) {
        out.reserve(s.size());
        for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        return;
    }
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // Full folding can change the length: "ß" becomes "ss", so the needle "STRASSE" is found in
    // "straße".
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
    // Written by the const call operator to reuse its storage between names, so one Matcher must
    // not be used from two threads at once.
    mutable std::string scratch_;
};

// "/w/a.md" gives "/w" and "/a.md" gives "/", where a plain cut at the slash would leave nothing.
// A path without a slash gives an empty string.
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Returns a pruned copy, or nothing when neither the node nor a descendant matches. A folder whose
// own name matches returns before its children are looked at, so documents with other names stay
// in it.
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

// Looks at these nodes alone, not into subfolders. The pointer leads into the vector passed in and
// is good only as long as that vector is unchanged.
const TarloDocRef* firstDocument(const std::vector<TarloTreeNode>& nodes) {
    for (const TarloTreeNode& node : nodes)
        if (node.doc) return &*node.doc;
    return nullptr;
}

} // namespace

std::string sidebarFilterText(std::string_view text) {
    // Spaces and tabs, and every other white space except line breaks.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// Folds the needle on each call; a loop over many names does better with one Matcher.
bool localizedContains(std::string_view name, std::string_view needle) {
    return Matcher(needle)(name);
}

// With "/w/docs/a.md" as the first top-level document the answer is "/w/docs"; with subfolders
// alone, or nothing, a group "/w" gives "/w/tarlo". The folder is named here, not created.
std::string rootDropFolder(const RootGroup& group) {
    if (const TarloDocRef* d = firstDocument(group.nodes)) return parentOf(d->path);
    return group.id + "/tarlo";
}

std::string folderDropFolder(const TarloTreeNode& folder) {
    if (folder.children)
        if (const TarloDocRef* d = firstDocument(*folder.children)) return parentOf(d->path);
    return folder.id;
}

// Unlike the drop folder there is no fallback: without a direct document the row carries no theme
// folder, and its menu leaves out the theme item.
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
    // An empty needle matches each node anyway, so this returns the same nodes without the walk.
    if (filter.empty()) return pinnedInShownGroups;
    return filterTreeNodes(pinnedInShownGroups, filter);
}

namespace {

SharedPath shared(std::string path) {
    return std::make_shared<const std::string>(std::move(path));
}

// The prefix keeps ids apart when one document has two rows: "pinned:/w/a.md" and "main:/w/a.md"
// have offsets 7 and 5, and path() gives "/w/a.md" for both. The prefix length has to fit 16 bits.
SidebarRow makeRow(std::string_view prefix, std::string_view path, SidebarRow::Kind kind, int depth) {
    SidebarRow row;
    row.id.reserve(prefix.size() + path.size());
    row.id.append(prefix).append(path);
    row.pathOffset = static_cast<uint16_t>(prefix.size());
    row.kind = kind;
    row.depth = depth;
    return row;
}

// Holds references only, so it must not outlive the walk it is made for.
struct RowBuilder {
    std::string_view prefix;
    const std::set<std::string>& collapsed;
    const SharedPath& section;
    std::vector<SidebarRow>& rows;

    // matches null: the node is shown whole. Returns whether the node gave rows.
    bool append(const TarloTreeNode& node, int depth, const Matcher* matches, SharedPath& siblingsDir) {
        if (node.doc) {
            if (matches && !(*matches)(node.name)) return false;
            SidebarRow row = makeRow(prefix, node.id, SidebarRow::Kind::leaf, depth);
            row.sectionID = section;
            if (section) {
                // Siblings share their folder's path.
                const std::string& dir = node.doc->parentDirPath;
                // siblingsDir carries the last folder from one sibling to the next, so ten
                // documents in a row from "/w/docs" share one string.
                if (!siblingsDir || *siblingsDir != dir) siblingsDir = shared(dir);
                row.dropDir = siblingsDir;
            }
            row.title = node.name;
            row.docKind = node.doc->kind;
            rows.push_back(std::move(row));
            return true;
        }
        if (matches && (*matches)(node.name)) matches = nullptr; // a matching folder shows whole
        size_t mark = rows.size();
        SidebarRow row = makeRow(prefix, node.id, SidebarRow::Kind::folder, depth);
        bool expanded = !collapsed.count(node.id);
        row.isExpanded = expanded;
        // The key is the node's id without the row prefix, so a folder that is both pinned and in
        // its tree folds in both places.
        row.collapseKey = node.id;
        row.sectionID = section;
        if (section) row.dropDir = shared(folderDropFolder(node));
        row.themeFolder = themeFolder(node);
        row.title = node.name;
        // Kept for the placeholder row below, since the row itself is moved into the list and the
        // recursion may reallocate that list.
        SharedPath dropDir = row.dropDir;
        rows.push_back(std::move(row));
        bool any = false;
        // Without a filter to decide, a closed folder needs its header alone. With one, the
        // children are still walked to learn whether the header may stay.
        if (!expanded && !matches) return true;
        if (node.children && !node.children->empty()) {
            SharedPath childDir;
            for (const TarloTreeNode& child : *node.children)
                any |= append(child, depth + 1, matches, childDir);
            // A collapsed folder shows no descendants; they only decided whether it survives.
            if (!expanded) rows.resize(mark + 1);
        }
        // With mark at 5, the folder's header sits at index 5; cutting back to 5 takes it away
        // with whatever followed.
        if (matches && !any) {
            rows.resize(mark); // nothing below survives the filter
            return false;
        }
        // The placeholder's id is "empty:main:" plus the folder's path, so path() on it still
        // gives the folder, which the view uses to count hidden files.
        if (expanded && (!node.children || node.children->empty())) {
            SidebarRow empty =
                makeRow("empty:" + std::string(prefix), node.id, SidebarRow::Kind::emptyFolder, depth + 1);
            empty.sectionID = section;
            empty.dropDir = std::move(dropDir);
            rows.push_back(std::move(empty));
        }
        return true;
    }
};

} // namespace

void appendNodeRows(const TarloTreeNode& node, int depth, std::string_view prefix,
                    const std::set<std::string>& collapsed, const SharedPath& sectionID,
                    std::vector<SidebarRow>& rows, std::string_view filter) {
    std::optional<Matcher> matcher;
    if (!filter.empty()) matcher.emplace(filter);
    SharedPath siblingsDir;
    RowBuilder{prefix, collapsed, sectionID, rows}.append(node, depth, matcher ? &*matcher : nullptr,
                                                          siblingsDir);
}

const std::vector<SidebarRow>&
buildSidebarRows(const std::vector<RootGroup>& groups, const std::set<std::string>& pinnedPaths,
                 const std::set<std::string>& collapsed, int64_t treeRevision, std::string_view pinnedKey,
                 std::string_view filterText, const std::function<std::vector<TarloTreeNode>()>& pinnedNodes,
                 SidebarRowsCache& cache, const std::vector<TarloDocRef>& looseDocs) {
    // These four decide alone whether the cached rows are used. Loose documents and the pinned key
    // are not compared, so a change in them shows only when one of the four changes too.
    SidebarRowsCache::Key key{treeRevision, pinnedPaths, collapsed, std::string(filterText)};
    if (cache.cachedKey && *cache.cachedKey == key) return cache.cachedRows;
    PerfLog::Interval interval = PerfLog::begin("sidebarRows");

    std::optional<Matcher> matcher;
    if (!filterText.empty()) matcher.emplace(filterText);
    std::vector<SidebarRow> rows;
    rows.reserve(cache.cachedRows.size() + 16);
    const SharedPath noSection;

    std::vector<TarloTreeNode> pinned = pinnedNodes ? pinnedNodes() : std::vector<TarloTreeNode>{};
    if (!pinned.empty()) {
        SidebarRow header = makeRow("", "pinned", SidebarRow::Kind::pinnedHeader, 0);
        // The offset equals the id's length, so path() is empty: this header stands for no folder.
        header.pathOffset = static_cast<uint16_t>(header.id.size());
        header.isExpanded = !collapsed.count(std::string(pinnedKey));
        header.collapseKey = std::string(pinnedKey);
        header.title = "Pinned";
        bool expanded = header.isExpanded;
        rows.push_back(std::move(header));
        if (expanded) {
            // Pruning is idempotent: nodes the producer pruned already come out the same.
            RowBuilder builder{"pinned:", collapsed, noSection, rows};
            for (const TarloTreeNode& node : pinned) {
                SharedPath dir;
                builder.append(node, 1, matcher ? &*matcher : nullptr, dir);
            }
        }
    }
    for (const RootGroup& group : groups) {
        // Null when there is no filter or the group's own name matches; the group is then shown
        // whole.
        const Matcher* matches = matcher && !(*matcher)(group.name) ? &*matcher : nullptr;
        size_t mark = rows.size();
        SidebarRow header = makeRow("root:", group.id, SidebarRow::Kind::root, 0);
        bool expanded = !collapsed.count(group.id);
        header.isExpanded = expanded;
        header.collapseKey = group.id;
        SharedPath section = shared(group.id);
        header.sectionID = section;
        header.dropDir = shared(rootDropFolder(group));
        header.title = group.name;
        header.themeFolder = themeFolder(group);
        SharedPath dropDir = header.dropDir;
        rows.push_back(std::move(header));
        if (group.nodes.empty()) {
            if (matches) {
                rows.resize(mark);
                continue;
            }
            if (!expanded) continue;
            SidebarRow empty = makeRow("empty:", group.id, SidebarRow::Kind::emptyFolder, 1);
            empty.sectionID = section;
            empty.dropDir = std::move(dropDir);
            rows.push_back(std::move(empty));
            continue;
        }
        RowBuilder builder{"main:", collapsed, section, rows};
        SharedPath siblingsDir;
        bool any = false;
        if (!expanded && !matches) continue;
        for (const TarloTreeNode& node : group.nodes) any |= builder.append(node, 1, matches, siblingsDir);
        // The nodes of a closed group were walked only to see whether one matches; the header
        // stays if one does, and the group's rows all go if none does.
        if (matches && !any)
            rows.resize(mark); // a group where nothing matches goes
        else if (!expanded)
            rows.resize(mark + 1);
    }
    // Taken as given, since the caller has applied the filter. They get no section and no drop
    // folder, so nothing can be dropped on them.
    for (const TarloDocRef& doc : looseDocs) {
        SidebarRow row = makeRow("loose:", doc.path, SidebarRow::Kind::leaf, 0);
        row.title = doc.name;
        row.docKind = doc.kind;
        rows.push_back(std::move(row));
    }

    PerfLog::end(interval);
    // The rows go in as a newly allocated vector. SidebarView::refresh recognises a rebuild by the
    // changed data pointer, so editing the cached rows in place would leave its list model
    // unaware.
    cache.cachedKey = std::move(key);
    cache.cachedRows = std::move(rows);
    return cache.cachedRows;
}

} // namespace tarlo
