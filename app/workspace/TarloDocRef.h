#pragma once
// A document found in a workspace, and the folder-tree node types the sidebar shows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

enum class DocKind { tarlo, markdown };

// Identity, equality and hash are the path alone.
struct TarloDocRef {
    std::string path{};
    std::string parentDirPath{};
    std::string name{}; // the file name less fileSuffix
    DocKind kind = DocKind::markdown;
    std::string fileSuffix{}; // ".tarlo.md", ".md" as written, or ".md" when nothing was cut

    // Reads no file; the path is taken as given.
    static TarloDocRef fromPath(std::string path);
    const std::string& id() const { return path; }
    friend bool operator==(const TarloDocRef& a, const TarloDocRef& b) { return a.path == b.path; }
};

// A folder node has children (possibly empty) and no doc; a document node the reverse.
struct TarloTreeNode {
    std::string id{}; // full path
    std::string name{};
    std::optional<TarloDocRef> doc{};
    std::optional<std::vector<TarloTreeNode>> children{};
    friend bool operator==(const TarloTreeNode&, const TarloTreeNode&) = default;
};

// One workspace folder's tree; id is the folder's canonical path.
struct RootGroup {
    std::string id{};
    std::string name{};
    std::vector<TarloTreeNode> nodes{};
    friend bool operator==(const RootGroup&, const RootGroup&) = default;
};

} // namespace tarlo

template <> struct std::hash<tarlo::TarloDocRef> {
    size_t operator()(const tarlo::TarloDocRef& ref) const { return std::hash<std::string>()(ref.path); }
};
