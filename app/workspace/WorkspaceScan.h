#pragma once
// Finding the Markdown documents below the workspace folders, and the scan cache that fills the
// sidebar before the first scan has finished. The scan reads only the file system: any thread.

#include "app/workspace/TarloDocRef.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// Folder levels below a workspace folder that a full scan lists.
inline constexpr int kScanDepthLimit = 10;

// Every document below the folders, one per path, in byte order of path. Links are never
// followed; skipped and hidden folders are not entered; missing folders are passed over.
std::vector<TarloDocRef> collectWorkspaceDocuments(const std::vector<std::string>& roots,
                                                   int maxDepth = kScanDepthLimit);
// The same, naming in unreadableFolders (sorted) each folder that exists but could not be listed.
std::vector<TarloDocRef> scanWorkspaceDocuments(const std::vector<std::string>& roots,
                                                std::vector<std::string>* unreadableFolders,
                                                int maxDepth = kScanDepthLimit);
// One reference per path (the last one wins), in byte order of path.
std::vector<TarloDocRef> normalizedDocs(std::vector<TarloDocRef> docs);

// "<app data>/cache-<UUID>.json".
std::string scanCachePath(const std::string& workspaceID);
// The stored paths as references; anything but a JSON array of strings reads as empty.
std::vector<TarloDocRef> readScanCache(const std::string& path);
// Compact JSON array of the paths; an unchanged list leaves the file untouched. Silent on failure.
void writeScanCache(const std::string& path, const std::vector<TarloDocRef>& docs);
void writeScanCache(const std::string& path, const std::vector<std::string>& documentPaths);

} // namespace tarlo
