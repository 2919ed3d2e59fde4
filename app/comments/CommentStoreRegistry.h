#pragma once
// What the parts of the comment store share: the stores of the shown views by file, the stores
// released with changes the file lacks, and the outcome of the latest save. Main thread, but for
// SaveOutcome, which the write queue's thread fills.

#include "app/comments/CommentStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct CommentStore::SaveOutcome {
    std::mutex mutex;
    uint64_t generation = 0;            // of the latest save whose outcome came
    std::optional<std::string> failure; // that save's
    std::optional<FileStamp> stamp;     // the file that save left, when it worked
    QPointer<CommentStore> store;       // main thread only
};

namespace comment_stores {

// The stores of every shown view, by file: views of one file share one list.
std::multimap<std::string, CommentStore*>& openStores();
// One key for every path of a file: its folder resolved, its own name kept.
std::string fileKey(const std::string& path);
void forget(const std::string& key, const CommentStore* store);
std::vector<CommentStore*>& releasedStores();

} // namespace comment_stores

} // namespace tarlo
