/*
 * Keeps a sorted in-memory list of one folder's Markdown files, filled by the constructor and
 * replaced whole by each rescan. Lookups search that list by exact path text, while contains
 * compares path text and does not touch the disk.
 */
#include "app/shell/FolderStoreStandIn.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <filesystem>

namespace tarlo {

namespace fs = std::filesystem;

FolderStoreStandIn::FolderStoreStandIn(std::string folder) : folder_(std::move(folder)) {
    rescan();
}

std::string FolderStoreStandIn::displayName(const std::string& fileName) {
    // plan.tarlo.md has 13 characters, and 9 fewer leaves plan; the plain .md rule alone would
    // give plan.tarlo.
    if (endsWith(fileName, ".tarlo.md")) return fileName.substr(0, fileName.size() - 9);
    if (isMarkdownName(fileName)) return fileName.substr(0, fileName.size() - 3);
    return fileName;
}

bool FolderStoreStandIn::isMarkdownName(const std::string& fileName) {
    return fileName.size() >= 3 && lowercased(fileName.substr(fileName.size() - 3)) == ".md";
}

void FolderStoreStandIn::rescan() {
    documents_.clear();
    std::error_code ec;
    // A folder that cannot be opened sets ec and leaves the list empty; an error midway keeps the
    // documents found so far.
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!isMarkdownName(name) || name.starts_with('.') || !it->is_regular_file(typeError)) continue;
        documents_.push_back({it->path().string(), displayName(name)});
    }
    std::sort(documents_.begin(), documents_.end(),
              [](const StoreDocument& a, const StoreDocument& b) { return a.path < b.path; });
}

// The pointer goes into documents_, so a rescan leaves it dangling.
const StoreDocument* FolderStoreStandIn::document(const std::string& path) const {
    for (const StoreDocument& d : documents_)
        if (d.path == path) return &d;
    return nullptr;
}

bool FolderStoreStandIn::contains(const std::string& path) const {
    // Against /w/docs, /w/docs/a/b.md gives a/b.md, which is inside; /w/x.md gives ../x.md, which
    // is not.
    fs::path relative = fs::path(path).lexically_relative(folder_);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace tarlo
