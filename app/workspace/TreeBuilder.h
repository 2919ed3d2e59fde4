#pragma once
// The folder tree of one workspace folder, built from the flat document list: folders before
// documents at every level, each sorted by name; "tarlo" folders make no level; chains of
// same-named folders are merged.

#include "app/workspace/TarloDocRef.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarlo {

// With visiblePaths, documents outside it still make their folders but are not placed.
std::vector<TarloTreeNode> buildRootTree(const std::vector<const TarloDocRef*>& docs,
                                         const std::string& rootPath, const std::string& rootName,
                                         const std::unordered_set<std::string_view>* visiblePaths = nullptr);
std::vector<TarloTreeNode> buildRootTree(const std::vector<TarloDocRef>& docs, const std::string& rootPath,
                                         const std::string& rootName,
                                         const std::unordered_set<std::string_view>* visiblePaths = nullptr);
std::vector<TarloTreeNode> collapseSameNamedFolders(std::vector<TarloTreeNode> nodes);

// Stable sort of nodes by name in the localized order.
void sortNodesByName(std::vector<TarloTreeNode>& nodes);

} // namespace tarlo
