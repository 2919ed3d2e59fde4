#pragma once
// Stands in for the workspace store until the workspace model lands: the Markdown documents of
// one folder (not its subfolders), sorted by file name.

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct StoreDocument {
    std::string path; // absolute
    std::string name; // the file name less ".tarlo.md" (exact case) or ".md" (any case)
};

class FolderStoreStandIn {
  public:
    explicit FolderStoreStandIn(std::string folder);

    const std::string& folder() const { return folder_; }
    const std::vector<StoreDocument>& documents() const { return documents_; }
    // Lists the folder again.
    void rescan();
    // The listed document with exactly this path.
    const StoreDocument* document(const std::string& path) const;
    // Whether path lies in the store's folder or below it.
    bool contains(const std::string& path) const;

    // The display name of a document file name.
    static std::string displayName(const std::string& fileName);
    // Whether a file name is a Markdown document (".md" in any case).
    static bool isMarkdownName(const std::string& fileName);

  private:
    std::string folder_;
    std::vector<StoreDocument> documents_;
};

} // namespace tarlo
