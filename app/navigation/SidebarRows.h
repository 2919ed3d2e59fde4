#pragma once
// The sidebar's flat list: pinned section, one section per workspace folder, loose files, built
// from the store's trees, the collapse set and the filter, and memoised until one of those
// changes. Pure functions over values; main thread (the cache is not shared).

#include "app/workspace/TarloDocRef.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// Shared by the many rows that name the same folder.
using SharedPath = std::shared_ptr<const std::string>;

struct SidebarRow {
    enum class Kind { root, folder, leaf, pinnedHeader, emptyFolder };

    std::string id;
    Kind kind = Kind::leaf;
    int depth = 0;
    bool isExpanded = false;
    std::optional<std::string> collapseKey;
    SharedPath sectionID; // null: no section (pinned rows, loose files)
    SharedPath dropDir;   // null: takes no drop
    std::string title;
    DocKind docKind = DocKind::markdown;    // leaf rows
    std::optional<std::string> themeFolder; // root and folder rows: whose palette "Edit theme colors…" edits
    // Where the path begins in the id: the group, folder or document the row shows.
    uint16_t pathOffset = 0;

    std::string_view path() const { return std::string_view(id).substr(pathOffset); }
    const std::string* section() const { return sectionID.get(); }
};

class SidebarRowsCache {
  public:
    struct Key {
        int64_t treeRevision = 0;
        std::set<std::string> pinnedPaths;
        std::set<std::string> collapsed;
        std::string filterText;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::optional<Key> cachedKey;
    std::vector<SidebarRow> cachedRows;
};

// The collapse key of the pinned section; every other key is a path and begins with "/".
inline constexpr const char* kPinnedKey = ":pinned:";

// The search text less spaces and tabs at both ends (line breaks are kept).
std::string sidebarFilterText(std::string_view searchText);

// Case-insensitive (ICU case-folded) containment of needle in name; an empty needle matches.
bool localizedContains(std::string_view name, std::string_view needle);

// The folder a drop on a group's header lands in: beside its first top-level document, else
// "<group>/tarlo".
std::string rootDropFolder(const RootGroup& group);
// Beside the folder's first direct document, else the folder itself.
std::string folderDropFolder(const TarloTreeNode& folder);
// The folder whose palette a header edits: beside its first (top-level, direct) document.
std::optional<std::string> themeFolder(const RootGroup& group);
std::optional<std::string> themeFolder(const TarloTreeNode& folder);

// Pruning by the filter text: a matching group or folder keeps its whole tree; others keep only
// the descendants that match and go when none do.
std::vector<RootGroup> filterRootGroups(const std::vector<RootGroup>& groups, std::string_view filter);
std::vector<TarloTreeNode> filterTreeNodes(const std::vector<TarloTreeNode>& nodes, std::string_view filter);
std::optional<TarloTreeNode> filterTreeNode(const TarloTreeNode& node, std::string_view filter);
// The pinned nodes looked up in the groups shown, pruned by a non-empty filter.
std::vector<TarloTreeNode> filteredPinnedNodes(const std::vector<TarloTreeNode>& pinnedInShownGroups,
                                               std::string_view filter);

// Appends the rows of one node and of its shown descendants; with a filter, only the nodes that
// survive it (a matching folder whole), without copying the tree. Drop and theme folders come
// from the whole tree, so a pruned tree never changes them.
void appendNodeRows(const TarloTreeNode& node, int depth, std::string_view prefix,
                    const std::set<std::string>& collapsed, const SharedPath& sectionID,
                    std::vector<SidebarRow>& rows, std::string_view filter = {});

// The rows, from the cache when the key (revision, pins, collapse set, filter) is unchanged; a
// rebuild is timed as "sidebarRows". groups are the whole trees: a non-empty filter prunes them
// here as filterRootGroups would. pinnedNodes gives the pinned nodes, already pruned; looseDocs
// the loose documents to show.
const std::vector<SidebarRow>&
buildSidebarRows(const std::vector<RootGroup>& groups, const std::set<std::string>& pinnedPaths,
                 const std::set<std::string>& collapsed, int64_t treeRevision, std::string_view pinnedKey,
                 std::string_view filterText, const std::function<std::vector<TarloTreeNode>()>& pinnedNodes,
                 SidebarRowsCache& cache, const std::vector<TarloDocRef>& looseDocs);

} // namespace tarlo
