#include "app/workspace/WorkspaceScan.h"

#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace tarlo {

namespace {

constexpr size_t kMaxCacheBytes = size_t{256} << 20;

using Accumulator = std::map<std::string, bool>;

void scanDirectory(const std::string& folder, int depth, int maxDepth, Accumulator& found) {
    if (depth > maxDepth) return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out; lstat judges a link by itself, as d_type does.
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) type = DT_DIR;
        }
        if (type == DT_DIR) {
            if (!isSkippedFolderName(name)) scanDirectory(path, depth + 1, maxDepth, found);
        } else if (isDocumentFileName(name)) {
            found.emplace(std::move(path), true);
        }
    }
}

} // namespace

std::vector<TarloDocRef> scanDocuments(const std::vector<std::string>& roots, int maxDepth) {
    Accumulator found;
    for (const std::string& root : roots) scanDirectory(root, 0, maxDepth, found);
    std::vector<TarloDocRef> docs;
    docs.reserve(found.size());
    for (const auto& entry : found) docs.push_back(TarloDocRef::fromPath(entry.first));
    return docs;
}

std::vector<TarloDocRef> normalizedDocs(std::vector<TarloDocRef> docs) {
    // Scan results arrive in this form already.
    bool normal = true;
    for (size_t i = 1; i < docs.size() && normal; ++i) normal = docs[i - 1].path < docs[i].path;
    if (normal) return docs;
    std::map<std::string, const TarloDocRef*> byPath;
    for (const TarloDocRef& doc : docs) byPath.insert_or_assign(doc.path, &doc);
    std::vector<TarloDocRef> out;
    out.reserve(byPath.size());
    for (const auto& entry : byPath) out.push_back(*entry.second);
    return out;
}

std::string scanCachePath(const std::string& workspaceID) {
    return appDataFolder() + "/cache-" + workspaceID + ".json";
}

std::vector<TarloDocRef> readScanCache(const std::string& path) {
    std::vector<TarloDocRef> docs;
    try {
        Json j = readJson(readRegularFile(path, kMaxCacheBytes));
        if (!j.is_array()) return docs;
        for (const Json& e : j) {
            if (!e.is_string()) return {};
            docs.push_back(TarloDocRef::fromPath(e.get<std::string>()));
        }
    } catch (const std::exception&) {
        return {};
    }
    return docs;
}

void writeScanCache(const std::string& path, const std::vector<TarloDocRef>& docs) {
    std::vector<std::string> paths;
    paths.reserve(docs.size());
    for (const TarloDocRef& doc : docs) paths.push_back(doc.path);
    writeScanCache(path, paths);
}

void writeScanCache(const std::string& path, const std::vector<std::string>& documentPaths) {
    Json array = Json::array();
    for (const std::string& p : documentPaths) array.push_back(p);
    JsonOptions options;
    options.escapeSlash = true;
    try {
        std::string bytes = writeJson(array, options);
        try {
            if (readRegularFile(path, kMaxCacheBytes) == bytes) return;
        } catch (const FileError&) {
        }
        createDirectories(parentPath(path));
        writeFileAtomically(path, bytes);
    } catch (const std::exception&) {
        // The cache is advisory: the next change of the list rewrites it.
    }
}

} // namespace tarlo
