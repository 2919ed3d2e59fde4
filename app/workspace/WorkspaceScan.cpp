/*
 * Walks folder trees for document files and keeps their paths in a JSON cache. A scan has two
 * stages: the calling thread lists each root and queues the subfolders found there, then up to
 * four threads, the caller among them, take queued folders by a shared atomic index and walk each
 * one depth first. Each thread fills only its own result lists, so these need no lock; they are
 * merged, sorted and stripped of repeats after the join. The cache half reads the path list back
 * as references and rewrites the file only when its bytes would change.
 */
#include "app/workspace/WorkspaceScan.h"

#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarlo {

namespace {

constexpr size_t kMaxCacheBytes = size_t{256} << 20;
// Threads that walk the first-level folders of a workspace folder side by side.
constexpr unsigned kMaxScanThreads = 4;

// A subfolder found in a root, waiting for a thread. Depth counts levels below the root, so the
// queued ones have depth 1.
struct Folder {
    std::string path;
    int depth;
};

// One walker's reading buffers, one per folder level, reused for every folder.
struct Buffers {
    static constexpr size_t kSize = 32 << 10;
    std::vector<std::unique_ptr<char[]>> levels;
    // Each level has its own allocation, so the pointer a parent folder holds stays valid while a
    // deeper level makes the vector grow.
    char* at(int level) {
        while (levels.size() <= size_t(level)) levels.push_back(std::make_unique<char[]>(kSize));
        return levels[size_t(level)].get();
    }
};

// Lists one folder opened as fd (closed here): documents into found, subfolders walked at once
// (opened relative to their parent, never through a link) or, when later is given, handed to it.
// The entries are read in large batches straight from the kernel.
void scanDirectory(int fd, const std::string& path, int depth, int maxDepth, std::vector<std::string>& found,
                   std::vector<Folder>* later, Buffers& buffers, std::vector<std::string>* unreadable) {
    std::string prefix = path == "/" ? "/" : path + "/";
    // Entries are still being read from this buffer while the subfolders are walked, hence one
    // buffer per depth and not one per thread.
    char* buffer = buffers.at(depth);
    for (;;) {
        ssize_t size = ::getdents64(fd, buffer, Buffers::kSize);
        // Documents from batches read before the error stay in found.
        if (size < 0 && unreadable) unreadable->push_back(path);
        if (size <= 0) break;
        // Records vary in length, so d_reclen leads to the next one; the offset moves on before a
        // continue below can skip the rest.
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                // Some file systems leave the type out; a link is judged by itself, as d_type does.
                struct stat st {};
                // A failed call, or anything but a folder, leaves DT_UNKNOWN, and the entry is
                // then judged by its name alone.
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                    type = DT_DIR;
            }
            if (type == DT_DIR) {
                // With maxDepth 1 a root (depth 0) passes on its subfolders, while theirs, at
                // depth 2, are left out.
                if (isSkippedFolderName(name) || depth + 1 > maxDepth) continue;
                if (later) {
                    later->push_back({prefix + entry->d_name, depth + 1});
                    continue;
                }
                // The entry may have been deleted or replaced since it was listed. O_NOFOLLOW
                // refuses a link put in its place, and the three errno values tested below stand
                // for such changes, not for an unreadable folder.
                int sub = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    scanDirectory(sub, prefix + entry->d_name, depth + 1, maxDepth, found, nullptr, buffers,
                                  unreadable);
                else if (unreadable && errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
                    unreadable->push_back(prefix + entry->d_name);
            } else if (isDocumentFileName(name)) {
                found.push_back(prefix + entry->d_name);
            }
        }
    }
    ::close(fd);
}

int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

std::vector<TarloDocRef> collectWorkspaceDocuments(const std::vector<std::string>& roots, int maxDepth) {
    return scanWorkspaceDocuments(roots, nullptr, maxDepth);
}

std::vector<TarloDocRef> scanWorkspaceDocuments(const std::vector<std::string>& roots,
                                                std::vector<std::string>* unreadableFolders, int maxDepth) {
    std::vector<std::string> found;
    std::vector<Folder> folders;
    for (const std::string& root : roots) {
        // A negative depth gives an empty result: not even the roots are listed.
        if (maxDepth < 0) break;
        int fd = openFolder(root);
        Buffers buffers;
        if (fd >= 0)
            scanDirectory(fd, root, 0, maxDepth, found, &folders, buffers, unreadableFolders);
        else if (unreadableFolders && errno != ENOENT)
            unreadableFolders->push_back(root);
    }
    // The first-level folders are walked on a few threads, each into its own list.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxScanThreads);
    // hardware_concurrency may return 0, which the clamp raises to 1. With 8 cores and 2 folders,
    // 4 is cut to 2; with no folders one thread remains and its loop ends at once.
    threads = std::min<unsigned>(threads, unsigned(std::max<size_t>(folders.size(), 1)));
    std::vector<std::vector<std::string>> parts(threads), unreadableParts(threads);
    std::atomic<size_t> next{0};
    auto work = [&](unsigned t) {
        Buffers buffers;
        std::vector<std::string>* unreadable = unreadableFolders ? &unreadableParts[t] : nullptr;
        // The atomic increment gives each index to one thread, so a thread busy in a large folder
        // does not keep the others from taking the rest.
        for (size_t i = next++; i < folders.size(); i = next++) {
            int fd = openFolder(folders[i].path);
            if (fd >= 0)
                scanDirectory(fd, folders[i].path, folders[i].depth, maxDepth, parts[t], nullptr, buffers,
                              unreadable);
            else if (unreadable && errno != ENOENT)
                unreadable->push_back(folders[i].path);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t);
    // The caller works as thread 0, so only threads - 1 helpers are started. The part lists may be
    // read only after the joins.
    work(0);
    for (std::thread& helper : helpers) helper.join();
    if (unreadableFolders) {
        for (std::vector<std::string>& part : unreadableParts)
            unreadableFolders->insert(unreadableFolders->end(), part.begin(), part.end());
        // Sorts the whole vector, including whatever the caller had in it before.
        std::sort(unreadableFolders->begin(), unreadableFolders->end());
    }
    for (std::vector<std::string>& part : parts)
        found.insert(found.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    // One entry per path (folders may nest), in byte order.
    std::sort(found.begin(), found.end());
    // unique drops only neighbouring repeats and so needs the sort. Roots /a and /a/b both yield
    // /a/b/x.md, which is kept once.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<TarloDocRef> docs;
    docs.reserve(found.size());
    for (std::string& path : found) docs.push_back(TarloDocRef::fromPath(std::move(path)));
    return docs;
}

std::vector<TarloDocRef> normalizedDocs(std::vector<TarloDocRef> docs) {
    // Scan results arrive in this form already.
    bool normal = true;
    // Strictly ascending paths also rule out repeats; a list of none or one passes at once.
    for (size_t i = 1; i < docs.size() && normal; ++i) normal = docs[i - 1].path < docs[i].path;
    if (normal) return docs;
    std::map<std::string, const TarloDocRef*> byPath;
    // For paths b, a, b the second b replaces the first and the result is a, b. The pointers refer
    // into docs, which must stay unchanged until the copies are made.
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
            // One element of another type discards the paths read before it too.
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
            // A FileError only skips this comparison and the write goes ahead; other standard
            // exceptions reach the outer catch and end the call without a write.
            if (readRegularFile(path, kMaxCacheBytes) == bytes) return;
        } catch (const FileError&) {}
        createDirectories(parentPath(path));
        writeFileAtomically(path, bytes);
    } catch (const std::exception&) {
        // The cache is advisory: the next change of the list rewrites it.
    }
}

} // namespace tarlo
