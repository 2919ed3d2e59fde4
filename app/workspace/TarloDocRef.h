#pragma once
// A document found in a workspace, and the folder-tree node types the sidebar shows.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

enum class DocKind { tarlo, markdown };

// Identity, equality and hash are the path alone. An immutable value whose copies share one
// set of fields, so lists and trees of many documents copy cheaply.
class TarloDocRef {
public:
    TarloDocRef();
    // Copies share the fields; a move copies too, so no reference is ever left empty.
    TarloDocRef(const TarloDocRef&) = default;
    TarloDocRef& operator=(const TarloDocRef&) = default;
    // Reads no file; the path is taken as given.
    static TarloDocRef fromPath(std::string path);

    const std::string& path() const { return fields_->path; }
    const std::string& parentDirPath() const { return fields_->parentDirPath; }
    // The file name less fileSuffix.
    const std::string& name() const { return fields_->name; }
    DocKind kind() const { return fields_->kind; }
    // ".tarlo.md", ".md" as written, or ".md" when nothing was cut.
    const std::string& fileSuffix() const { return fields_->fileSuffix; }
    const std::string& id() const { return path(); }
    friend bool operator==(const TarloDocRef& a, const TarloDocRef& b) {
        return a.fields_ == b.fields_ || a.path() == b.path();
    }

private:
    struct Fields {
        std::string path{};
        std::string parentDirPath{};
        std::string name{};
        DocKind kind = DocKind::markdown;
        std::string fileSuffix{};
    };
    std::shared_ptr<const Fields> fields_;
};

// A folder node has children (possibly empty) and no doc; a document node the reverse.
struct TarloTreeNode {
    std::string id{};   // full path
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
    size_t operator()(const tarlo::TarloDocRef& ref) const { return std::hash<std::string>()(ref.path()); }
};
