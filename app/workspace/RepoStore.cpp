/*
 * Holds the live document list of one workspace and keeps it in step with the disk, the saved
 * record and the sidebar tree. Scans and the watcher work on other threads and hand results to the
 * main thread by queued calls. After construction new lists pass through setDocs(), which
 * normalizes, caches and publishes them; a rising tree revision makes rootGroups() rebuild.
 * isScanning_ admits one scan at a time, and what arrives meanwhile waits for scanFinished().
 * Moving, deleting and trashing flush pending writes before touching sidecars, then update pins,
 * loose files and the list.
 */
#include "app/workspace/RepoStore.h"

#include "app/workspace/FileWriteQueue.h"
#include "app/workspace/LocalizedCompare.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/Trash.h"
#include "app/workspace/TreeBuilder.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceScan.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unordered_set>

namespace tarlo {

constexpr int kRescanDebounceMs = 400;
constexpr int kBatchDebounceMs = 150;

Q_LOGGING_CATEGORY(lcWorkspace, "app.tarlo.workspace")

namespace {

constexpr int kSaveDelayMs = 300;
// Names taken in between by someone else are passed over this many times before giving up.
constexpr int kMoveAttempts = 100;

// Cache writes run one after another, in the order asked, off the main thread.
QThreadPool& cacheWriter() {
    // Allocated once and not destroyed, so no static destructor waits for its thread at exit;
    // waitForScanCacheWrites() is the way to wait for the tasks.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Freeing a large list or tree costs the main thread milliseconds; the cache thread does it.
template <class T> void retire(T&& value, size_t size) {
    // A small value is not moved from: it stays with the caller and is freed there, which costs
    // less than a task.
    if (size < 1000) return;
    // The shared pointer makes the task copyable even if the value is costly or impossible to
    // copy.
    auto owned = std::make_shared<std::decay_t<T>>(std::move(value));
    cacheWriter().start([owned]() mutable { owned.reset(); });
}

void sortDocsByName(std::vector<TarloDocRef>& docs) {
    std::stable_sort(docs.begin(), docs.end(), [](const TarloDocRef& a, const TarloDocRef& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
}

// base, "base 2", "base 3", ... + suffix: the first that is free, or the own path.
std::string uniqueDocumentPath(const std::string& folder, const std::string& base, const std::string& suffix,
                               const std::string* ownPath) {
    // For a rename the own path ends the search although it exists. Renaming "plan 2" to "plan"
    // while "plan" is taken tries "plan", then reaches "plan 2", the document itself, and so
    // leaves it where it is.
    for (long n = 1;; ++n) {
        std::string candidate = folder + "/" + (n == 1 ? base : base + " " + std::to_string(n)) + suffix;
        if (ownPath && candidate == *ownPath) return candidate;
        if (!entryExists(candidate)) return candidate;
    }
}

// The sidecar that holds a document's comments: its own; else, before its first open split it, the
// one "plan.md" shared with "plan.tarlo.md", when no "plan.tarlo.md" is left to share it.
std::string sidecarOf(const std::string& documentPath) {
    std::string own = commentSidecarPath(documentPath), shared = legacyCommentSidecarPath(documentPath);
    // The document's own sidecar wins as soon as it exists, and it is also the answer when neither
    // file exists, so the result may name a file that is not there yet.
    if (own == shared || entryExists(own) || !entryExists(shared)) return own;
    // "/w/plan.tarlo.comments.json" loses its suffix to give "/w/plan", and the document extension
    // is added to get the sibling. If that sibling exists, the shared file counts as the sibling's
    // and this document gets its own path.
    std::string sibling = shared.substr(0, shared.size() - std::string_view(".tarlo.comments.json").size()) +
                          std::string(Tarlo::documentExtension);
    return entryExists(sibling) ? own : shared;
}

// Another document in the folder whose comments the sidecar may still hold (the file they shared,
// not yet split) keeps it where it is.
bool sidecarIsShared(const std::string& documentPath) {
    std::string sidecar = sidecarOf(documentPath);
    std::string folder = parentPath(documentPath);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    // A folder that cannot be read counts as holding no other document, so the sidecar is treated
    // as unshared.
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        if (path == documentPath || !isDocumentFileName(entry->d_name)) continue;
        // Two ways to share: the other document resolves to the same sidecar now, or the sidecar
        // is its older shared one and it has no sidecar of its own yet.
        if (sidecarOf(path) == sidecar ||
            (legacyCommentSidecarPath(path) == sidecar && !entryExists(commentSidecarPath(path))))
            return true;
    }
    return false;
}

} // namespace

// The fields are copied out of the record first and project_ takes it over last, since the move
// empties it. project_ must be set before loadScanCache(), which finds its file by the record's
// id. The cached list is shown until the first rescan() replaces it; no scan starts here.
RepoStore::RepoStore(TarloProject project, SaveProject saveProject, QObject* parent)
    : QObject(parent), saveProject_(std::move(saveProject)) {
    showTarlo_ = project.showTarlo;
    showMarkdown_ = project.showMarkdown;
    showEmptyFolders_ = project.showEmptyFolders;
    pinnedPaths_ = std::set<std::string>(project.pinnedPaths.begin(), project.pinnedPaths.end());
    scanRoots_ = project.folders;
    looseFiles_ = project.looseFiles;
    project_ = std::move(project);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kSaveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, [this] {
        if (project_ && saveProject_) saveProject_(*project_);
    });
    assignDocs({});
    assignDocs(loadScanCache());
    setUpDebounces();
}

// A store for one folder without a record: project_ stays empty, so persistProject() does nothing,
// no scan cache is read or written, and no save is scheduled.
RepoStore::RepoStore(const std::string& folder, QObject* parent) : QObject(parent) {
    scanRoots_ = {canonicalPath(folder)};
    saveTimer_.setSingleShot(true);
    assignDocs({});
    setUpDebounces();
}

// The watcher's thread ends before anything of the store goes.
RepoStore::~RepoStore() {
    // A save still waiting in saveTimer_ is not written here; the owner calls flushPendingSave()
    // first if it must not be lost.
    dirWatcher_.reset();
}

// Trailing debounces: the work runs once, one delay after the last call of a burst.
void RepoStore::setUpDebounces() {
    rescanDebounce_.setSingleShot(true);
    rescanDebounce_.setInterval(kRescanDebounceMs);
    connect(&rescanDebounce_, &QTimer::timeout, this, [this] {
        ++watcherRescans_;
        rescan();
    });
    targetedDebounce_.setSingleShot(true);
    targetedDebounce_.setInterval(kBatchDebounceMs);
    connect(&targetedDebounce_, &QTimer::timeout, this, [this] {
        // During a scan the queue is left as it is: scanFinished() takes it up or drops it in
        // favour of a full rescan.
        if (isScanning_ || queuedDirectoryChanges_.empty()) return;
        std::vector<DirectoryChange> batch = std::move(queuedDirectoryChanges_);
        // A moved-from vector has no promised content, so it is cleared before new changes are
        // queued in it.
        queuedDirectoryChanges_.clear();
        handleDirectoryChanges(batch);
    });
}

// Copies just the fields the store owns into the library's current record. The store's own copy
// dates from when it was opened, and saving it whole would undo what the library changed since,
// such as the time markOpened() wrote. The weak pointer turns a save after the library is gone
// into nothing.
RepoStore::SaveProject RepoStore::savingInto(ProjectLibrary& library) {
    QPointer<ProjectLibrary> target(&library);
    return [target](const TarloProject& mine) {
        if (!target) return;
        std::optional<TarloProject> current = target->project(mine.id);
        if (!current) return; // deleted meanwhile: writing would bring it back
        current->folders = mine.folders;
        current->pinnedPaths = mine.pinnedPaths;
        current->looseFiles = mine.looseFiles;
        current->showTarlo = mine.showTarlo;
        current->showMarkdown = mine.showMarkdown;
        current->showEmptyFolders = mine.showEmptyFolders;
        // The store renames only a default-named workspace after its first folder.
        if (current->hasDefaultName() && !mine.hasDefaultName()) current->name = mine.name;
        // A store that has shown no document yet leaves the recorded one alone.
        if (mine.shownPath) current->shownPath = mine.shownPath;
        target->save(*current);
    };
}

// ---- observable fields

void RepoStore::raiseTreeRevision() {
    // The number is the key of the rootGroups() cache: a change to anything the tree is built from
    // must pass here, or the sidebar keeps the old tree.
    ++sidebarTreeRevision_;
    emit sidebarTreeRevisionChanged();
}

// Swaps the list in, frees the old one off the main thread if it is large, and then drops unseen
// marks of documents no longer listed. The tree revision rises even for an equal list; setDocs()
// filters those out beforehand.
void RepoStore::assignDocs(std::vector<TarloDocRef> docs) {
    bool changed = docs != docs_;
    std::swap(docs_, docs);
    // The size is read while docs still holds its elements: retire() takes a reference and moves
    // from it in its body.
    retire(std::move(docs), docs.size());
    if (changed) emit docsChanged();
    raiseTreeRevision();
    if (unseenPaths_.empty()) return;
    std::set<std::string> kept;
    // These views point into the strings of docs_, which must not change until the marks are
    // sorted out.
    std::unordered_set<std::string_view> listed;
    listed.reserve(docs_.size());
    for (const TarloDocRef& d : docs_) listed.insert(d.path);
    for (const std::string& p : unseenPaths_)
        if (listed.count(p)) kept.insert(p);
    if (kept.size() < unseenPaths_.size()) assignUnseenPaths(std::move(kept));
}

void RepoStore::assignScanRoots(std::vector<std::string> roots) {
    bool changed = roots != scanRoots_;
    scanRoots_ = std::move(roots);
    if (changed) emit scanRootsChanged();
    raiseTreeRevision();
}

void RepoStore::assignLooseFiles(std::vector<std::string> files) {
    bool changed = files != looseFiles_;
    looseFiles_ = std::move(files);
    if (changed) emit looseFilesChanged();
    raiseTreeRevision();
}

void RepoStore::assignPinnedPaths(std::set<std::string> pins) {
    if (pins == pinnedPaths_) return;
    pinnedPaths_ = std::move(pins);
    emit pinnedPathsChanged();
}

void RepoStore::assignUnseenPaths(std::set<std::string> paths) {
    // Equal sets return without a signal, so callers may hand over a copy they did not change.
    if (paths == unseenPaths_) return;
    unseenPaths_ = std::move(paths);
    emit unseenPathsChanged();
}

void RepoStore::setScanning(bool scanning) {
    if (scanning == isScanning_) return;
    isScanning_ = scanning;
    emit isScanningChanged();
}

void RepoStore::setActiveDocPath(std::optional<std::string> path) {
    if (path != activeDocPath_) {
        activeDocPath_ = std::move(path);
        emit activeDocPathChanged();
    }
    // Kept in the record, so the window shows it again after a restart; an empty detail keeps
    // the last one shown.
    if (activeDocPath_ && project_ && project_->shownPath != activeDocPath_) {
        project_->shownPath = activeDocPath_;
        scheduleProjectSave();
    }
    // Showing a document is what clears its unseen mark. The set is copied and assigned as a whole
    // so that the signal goes out through assignUnseenPaths().
    if (activeDocPath_ && unseenPaths_.count(*activeDocPath_)) {
        std::set<std::string> rest = unseenPaths_;
        rest.erase(*activeDocPath_);
        assignUnseenPaths(std::move(rest));
    }
}

// field is a reference to one of the three filter members. A real change has to reach listeners,
// the cached tree and the record, in that order; an equal value touches none of them.
void RepoStore::setFilter(bool& field, bool value) {
    if (field == value) return;
    field = value;
    emit filtersChanged();
    raiseTreeRevision();
    persistProject();
}

void RepoStore::setShowTarlo(bool show) {
    setFilter(showTarlo_, show);
}
void RepoStore::setShowMarkdown(bool show) {
    setFilter(showMarkdown_, show);
}
void RepoStore::setShowEmptyFolders(bool show) {
    setFilter(showEmptyFolders_, show);
}

void RepoStore::setDidStartup(bool done) {
    if (done == didStartup_) return;
    didStartup_ = done;
    emit didStartupChanged();
}

// ---- record saving

void RepoStore::persistProject() {
    // Without a record there is nothing to save. Otherwise the live fields are copied into
    // project_ at once and just the write is delayed, so flushPendingSave() has the latest state
    // whenever it is called.
    if (!project_) return;
    project_->folders = scanRoots_;
    project_->pinnedPaths.assign(pinnedPaths_.begin(), pinnedPaths_.end());
    project_->looseFiles = looseFiles_;
    project_->showTarlo = showTarlo_;
    project_->showMarkdown = showMarkdown_;
    project_->showEmptyFolders = showEmptyFolders_;
    scheduleProjectSave();
}

void RepoStore::scheduleProjectSave() {
    if (!project_) return;
    saveTimer_.start(); // restarts a pending save: one write of the latest record
}

void RepoStore::flushPendingSave() {
    // Stopped first, so the timer does not write the same record again. The save happens whether
    // or not one was pending.
    saveTimer_.stop();
    if (project_ && saveProject_) saveProject_(*project_);
}

// ---- scanning

void RepoStore::rescan() {
    // Calls during a scan collapse into one flag: however many arrive, scanFinished() starts a
    // single further scan, which reads the folders as they are listed then.
    if (isScanning_) {
        rescanQueued_ = true;
        return;
    }
    setScanning(true);
    // The watches go in before the folders are read: a change made meanwhile is either read by
    // the scan or reported after it, never lost in between.
    startWatching();
    std::shared_future<void> watching = dirWatcher_ ? dirWatcher_->setupDone() : std::shared_future<void>();
    std::vector<std::string> roots = normalizedScanRoots();
    QPointer<RepoStore> self(this);
    // The result goes back through a weak pointer: a closed window's store is not kept alive.
    QThreadPool::globalInstance()->start([roots = std::move(roots), self, watching] {
        // Waiting happens on the pool thread, so the main thread stays free while the watches are
        // set up. Without a watcher the future is not valid and is skipped.
        if (watching.valid()) watching.wait();
        auto found =
            std::make_shared<std::vector<TarloDocRef>>(collectWorkspaceDocuments(roots, kScanDepthLimit));
        // Posted to the application object because self may be gone by now. self is tested on the
        // main thread, in the same call that uses it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, found] {
                if (!self) return;
                bool first = !self->listedOnce_;
                self->listedOnce_ = true;
                self->setDocs(std::move(*found));
                self->scanFinished(first);
            },
            Qt::QueuedConnection);
    });
}

// Takes a list in whatever order, with additions simply appended. An unchanged result ends here:
// no cache write, no signal and no rebuilt tree, so repeated scans of a quiet folder cost the
// sidebar nothing.
void RepoStore::setDocs(std::vector<TarloDocRef> docs) {
    std::vector<TarloDocRef> normal = normalizedDocs(std::move(docs));
    if (normal == docs_) return;
    saveScanCache(normal);
    assignDocs(std::move(normal));
}

void RepoStore::scanFinished(bool firstListing) {
    // Cleared before the rest, or the rescan() below would just queue itself again.
    setScanning(false);
    // Folders may have been added or removed while the scan ran, when rescan() returned before
    // reaching its own call of this.
    startWatching();
    if (rescanQueued_) {
        rescanQueued_ = false;
        queuedDirectoryChanges_.clear(); // the rescan covers them
        rescan();
    } else if (!queuedDirectoryChanges_.empty() && firstListing) {
        // What changed while the first list was read belongs in that list: nobody has seen the
        // folders without it, so it is listed, not marked unseen (whether the scan read it or not).
        std::vector<DirectoryChange> batch = std::move(queuedDirectoryChanges_);
        queuedDirectoryChanges_.clear();
        handleDirectoryChanges(batch, false);
    } else if (!queuedDirectoryChanges_.empty()) {
        scheduleTargetedScan();
    }
}

// ---- following the disk

void RepoStore::startWatching() {
    std::vector<std::string> roots = normalizedScanRoots();
    // The same folders keep the running watcher and its pending events; a watcher that could not
    // be created is tried again on the next call.
    if (roots == watchedRoots_ && dirWatcher_) return;
    watchedRoots_ = roots;
    dirWatcher_.reset(); // its thread ends first
    QPointer<RepoStore> self(this);
    dirWatcher_ = DirectoryWatcher::create(
        roots, &RepoStore::isNoteworthyBatch, [self](const std::vector<DirectoryChange>& batch) {
            // On the watcher's thread: only the batch is read here.
            bool empty = batch.empty();
            bool git =
                std::any_of(batch.begin(), batch.end(), [](const auto& c) { return isGitHeadPath(c.path); });
            std::vector<DirectoryChange> relevant = relevantChanges(batch);
            // An empty batch is passed on because it asks for a full rescan, and a git change
            // because it raises its own revision even when no document is affected.
            if (!empty && !git && relevant.empty()) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, empty, git, relevant = std::move(relevant)]() mutable {
                    if (!self) return;
                    if (empty) return self->scheduleRescan();
                    if (git) {
                        ++self->gitStateRevision_;
                        emit self->gitStateRevisionChanged();
                    }
                    if (!relevant.empty()) self->enqueueDirectoryChanges(std::move(relevant));
                },
                Qt::QueuedConnection);
        });
}

// "/w/.git/HEAD" and "/w/.git/worktrees/b/HEAD" match; "/w/.git/refs/remotes/origin/HEAD" ends in
// the same name but lies under neither place and does not.
bool RepoStore::isGitHeadPath(std::string_view path) {
    return path.ends_with("/HEAD") &&
           (path.ends_with("/.git/HEAD") || path.find("/.git/worktrees/") != path.npos);
}

namespace {

namespace cf = change_flag;
constexpr uint32_t kAlwaysRelevant =
    cf::mustScanSubDirs | cf::userDropped | cf::kernelDropped | cf::eventIdsWrapped | cf::rootChanged;
// These flags mean that the list of changes itself has gaps, so the answer is a full rescan.
// mustScanSubDirs is missing here because it names a folder, and rescanning that folder is enough.
constexpr uint32_t kLostEvents = cf::userDropped | cf::kernelDropped | cf::eventIdsWrapped | cf::rootChanged;
constexpr uint32_t kFolderStructure = cf::created | cf::removed | cf::renamed | cf::cloned;

// The flags come first, since such an event matters whatever its path is. After that a path with a
// skipped component is out, and what remains is a document file, something named "tarlo" in
// whatever case, or a folder that was created, removed, renamed or cloned. A folder with a
// document's name is judged as a folder.
bool isRelevant(const DirectoryChange& c) {
    if (c.flags & kAlwaysRelevant) return true;
    std::string_view name = lastPathComponent(c.path);
    bool documentFile = isDocumentFileName(name) && !(c.flags & cf::isDir);
    if (pathHasSkippedComponent(c.path, documentFile)) return false;
    return documentFile || lowercased(std::string(name)) == "tarlo" ||
           ((c.flags & cf::isDir) && (c.flags & kFolderStructure));
}

} // namespace

bool RepoStore::isNoteworthyBatch(const std::vector<DirectoryChange>& batch) {
    // An empty batch is worth waking the main thread for: startWatching() reads it as a request
    // for a full rescan.
    if (batch.empty()) return true;
    return std::any_of(batch.begin(), batch.end(),
                       [](const DirectoryChange& c) { return isRelevant(c) || isGitHeadPath(c.path); });
}

std::vector<DirectoryChange> RepoStore::relevantChanges(const std::vector<DirectoryChange>& batch) {
    std::vector<DirectoryChange> out;
    std::copy_if(batch.begin(), batch.end(), std::back_inserter(out), isRelevant);
    return out;
}

void RepoStore::enqueueDirectoryChanges(std::vector<DirectoryChange> changes) {
    if (changes.empty()) return;
    // One event with lost neighbours makes the whole batch pointless to apply, as the rescan reads
    // the folders anyway.
    if (std::any_of(changes.begin(), changes.end(), [](const auto& c) { return c.flags & kLostEvents; }))
        return scheduleRescan();
    queuedDirectoryChanges_.insert(queuedDirectoryChanges_.end(), changes.begin(), changes.end());
    // During a scan the changes just wait in the queue, since scanFinished() looks there.
    if (!isScanning_) scheduleTargetedScan();
}

void RepoStore::scheduleRescan() {
    rescanDebounce_.start();
}

void RepoStore::scheduleTargetedScan() {
    targetedDebounce_.start();
}

// Applies a batch in three steps: single documents are put or dropped by path, entries under
// changed folders are pruned, and folders that still exist are read again in the background. news
// is false for changes that came with the first listing, which then leave no unseen marks.
void RepoStore::handleDirectoryChanges(const std::vector<DirectoryChange>& batch, bool news) {
    std::vector<std::string> roots = normalizedScanRoots();
    if (roots.empty()) return;
    // The list is in path order: changes are looked up by binary search, additions merged in
    // afterwards, so a batch costs one pass over the list however long it is.
    std::vector<TarloDocRef> listed = docs_;
    // Removal is a flag rather than an erase, so the positions find() returns stay right for the
    // whole batch.
    std::vector<char> gone(listed.size(), 0);
    std::map<std::string, TarloDocRef> added;
    // Relies on listed being sorted by the bytes of path; putting in a fresh reference with the
    // same path keeps that order.
    auto find = [&](const std::string& path) -> std::optional<size_t> {
        auto it = std::lower_bound(listed.begin(), listed.end(), path,
                                   [](const TarloDocRef& d, const std::string& p) { return d.path < p; });
        if (it == listed.end() || it->path != path) return std::nullopt;
        return size_t(it - listed.begin());
    };
    auto put = [&](const std::string& path) {
        if (auto i = find(path)) {
            listed[*i] = TarloDocRef::fromPath(path);
            gone[*i] = 0;
        } else {
            added.insert_or_assign(path, TarloDocRef::fromPath(path));
        }
    };
    auto drop = [&](const std::string& path) {
        if (auto i = find(path)) gone[*i] = 1;
        // A file created and deleted within one batch was put into added first and has to leave it
        // again.
        added.erase(path);
    };
    std::set<std::string> rescanFolders, droppedFolders;
    std::vector<std::string> changedDocs;
    for (const DirectoryChange& c : batch) {
        // A late event for a folder no longer in the workspace is ignored.
        if (scanRoot(c.path, roots).empty()) continue;
        if (c.flags & cf::mustScanSubDirs) {
            rescanFolders.insert(canonicalPath(c.path));
            continue;
        }
        // stat follows links, so a link whose target is gone counts as missing and is dropped from
        // the list.
        struct stat st {};
        bool exists = ::stat(c.path.c_str(), &st) == 0;
        bool folder = exists && S_ISDIR(st.st_mode);
        std::string_view name = lastPathComponent(c.path);
        if (isDocumentFileName(name) && !folder) {
            if (exists) {
                // The folder resolved, the name kept: a linked document stays listed as the link.
                std::string canonical = canonicalPath(parentPath(c.path)) + "/" + std::string(name);
                put(canonical);
                // If "/l" links to "/w", a change at "/l/a.md" is listed as "/w/a.md", and an
                // entry under the linked spelling goes, so the document is not listed twice.
                if (canonical != c.path) drop(c.path);
                changedDocs.push_back(canonical);
            } else {
                drop(c.path);
            }
            continue;
        }
        // The same folder test as in isRelevant(), needed again because that one also lets events
        // through by their flags alone.
        if (lowercased(std::string(name)) != "tarlo" &&
            !((c.flags & cf::isDir) && (c.flags & kFolderStructure)))
            continue;
        if (folder)
            rescanFolders.insert(canonicalPath(c.path));
        else
            droppedFolders.insert(c.path);
    }
    // Marked before the new list is set: assignDocs() then removes marks of documents that did not
    // make it into the list.
    if (news) markUnseen(changedDocs);
    // A folder to be read again loses its old entries too; the scan brings back those that still
    // exist, and what was deleted in it stays out.
    droppedFolders.insert(rescanFolders.begin(), rescanFolders.end());
    std::vector<std::string> prune = collapseNestedPaths({droppedFolders.begin(), droppedFolders.end()});
    auto pruned = [&](const std::string& path) {
        return std::any_of(prune.begin(), prune.end(),
                           [&](const std::string& f) { return isWithin(path, f); });
    };
    std::vector<TarloDocRef> newDocs;
    newDocs.reserve(listed.size() + added.size());
    auto next = added.begin();
    // Merges two sorted sequences, with one round past the end for additions after the last entry.
    // With a and c listed and b and d added, round 0 takes a, round 1 takes b then c, and round 2
    // takes d.
    for (size_t i = 0; i <= listed.size(); ++i) {
        for (; next != added.end() && (i == listed.size() || next->first < listed[i].path); ++next)
            if (prune.empty() || !pruned(next->first)) newDocs.push_back(std::move(next->second));
        if (i < listed.size() && !gone[i] && (prune.empty() || !pruned(listed[i].path)))
            newDocs.push_back(std::move(listed[i]));
    }
    std::vector<TargetedScanRequest> requests;
    for (const std::string& r : collapseNestedPaths({rescanFolders.begin(), rescanFolders.end()})) {
        std::string root = scanRoot(r, roots);
        if (root.empty()) continue;
        auto components = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
        // Depth is the difference in slashes: "/w/a/b" has 3 and its root "/w" has 1, so the
        // folder is 2 deep and is scanned with the limit less 2. Targeted and full scans thus
        // reach equally far down.
        int depth = int(components(r) - components(root));
        if (depth > kScanDepthLimit) continue;
        requests.push_back({r, kScanDepthLimit - depth});
    }
    // Changes to single files need no folder read, so the list is set at once and isScanning_
    // stays false.
    if (requests.empty()) return setDocs(std::move(newDocs));
    // Taken from docs_, not from the pruned newDocs: a document merely read again in a changed
    // folder must not look new.
    std::set<std::string> known;
    for (const TarloDocRef& d : docs_) known.insert(d.path);
    runTargetedScan(std::move(requests), std::move(newDocs), std::move(known), news);
}

void RepoStore::runTargetedScan(std::vector<TargetedScanRequest> requests, std::vector<TarloDocRef> docs,
                                std::set<std::string> known, bool news) {
    if (isScanning_) return;
    setScanning(true);
    QPointer<RepoStore> self(this);
    // The task owns its requests, list and known paths, so it reads no field of the store while
    // the main thread goes on.
    QThreadPool::globalInstance()->start([self, requests = std::move(requests), docs = std::move(docs),
                                          known = std::move(known), news]() mutable {
        std::vector<TarloDocRef> found;
        for (const TargetedScanRequest& q : requests) {
            std::vector<TarloDocRef> part = collectWorkspaceDocuments({q.path}, q.maxDepth);
            found.insert(found.end(), part.begin(), part.end());
        }
        std::vector<std::string> newPaths;
        for (const TarloDocRef& d : found)
            if (!known.count(d.path)) newPaths.push_back(d.path);
        docs.insert(docs.end(), found.begin(), found.end());
        auto merged = std::make_shared<std::vector<TarloDocRef>>(normalizedDocs(std::move(docs)));
        auto fresh = std::make_shared<std::vector<std::string>>(std::move(newPaths));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, merged, fresh, news] {
                if (!self) return;
                // The list goes in before the marks, so listeners of the marks find the new
                // documents. scanFinished() comes last because it may start the next scan from
                // this list.
                self->setDocs(std::move(*merged));
                if (news) self->markUnseen(*fresh);
                self->scanFinished();
            },
            Qt::QueuedConnection);
    });
}

// ---- unseen marks

void RepoStore::markUnseen(const std::vector<std::string>& paths) {
    std::set<std::string> unseen = unseenPaths_;
    for (const std::string& path : paths) {
        // Erasing consumes the entry: the first report of a file the store made or moved itself is
        // swallowed, a later change to it counts as news.
        if (selfInitiatedPaths_.erase(path)) continue;
        // The document on screen needs no mark. With none shown the optional is empty and equals
        // no path.
        if (activeDocPath_ == path) continue;
        unseen.insert(path);
    }
    assignUnseenPaths(std::move(unseen));
}

bool RepoStore::hasUnseenChanges(const std::string& folder) const {
    // The slash keeps "/w/doc" from claiming "/w/docs/a.md".
    std::string prefix = folder + "/";
    for (const std::string& path : unseenPaths_) {
        if (!startsWith(path, prefix)) continue;
        // A change in a document the filters hide does not mark its folder; the extension tells
        // which of the two filters applies.
        if (endsWith(path, Tarlo::documentExtension) ? showTarlo_ : showMarkdown_) return true;
    }
    return false;
}

// ---- tree, pins and loose files

std::vector<std::string> RepoStore::normalizedScanRoots() const {
    // Two spellings of one folder collapse into the first, and the order of scanRoots_ is kept.
    // scanRoots_ itself stays as stored.
    std::vector<std::string> roots;
    for (const std::string& root : scanRoots_) {
        std::string canonical = canonicalPath(root);
        if (std::find(roots.begin(), roots.end(), canonical) == roots.end())
            roots.push_back(std::move(canonical));
    }
    return roots;
}

bool RepoStore::isShown(const TarloDocRef& doc) const {
    return doc.kind == DocKind::tarlo ? showTarlo_ : showMarkdown_;
}

const std::vector<RootGroup>& RepoStore::rootGroups() {
    // The returned reference holds until a later call finds a raised revision and rebuilds.
    // Callers that keep nodes longer must copy them.
    if (!cachedGroups_ || cachedGroupsRevision_ != sidebarTreeRevision_) {
        // The tree's size is not known, so the length of the list stands in for it when retire()
        // decides.
        if (cachedGroups_) retire(std::move(*cachedGroups_), docs_.size());
        cachedGroups_ = buildRootGroups();
        cachedGroupsRevision_ = sidebarTreeRevision_;
    }
    return *cachedGroups_;
}

std::vector<RootGroup> RepoStore::buildRootGroups() const {
    std::vector<std::string> roots = normalizedScanRoots();
    std::vector<const TarloDocRef*> source;
    std::unordered_set<std::string_view> visiblePaths;
    source.reserve(docs_.size());
    for (const TarloDocRef& d : docs_) {
        bool shown = isShown(d);
        // With empty folders shown, hidden documents still go into the tree building so that their
        // folders appear, and this set says which documents may be listed. Without it the source
        // holds just the shown ones.
        if (shown && showEmptyFolders_) visiblePaths.insert(d.path);
        if (shown || showEmptyFolders_) source.push_back(&d);
    }
    std::vector<RootGroup> groups;
    for (const std::string& root : roots) {
        std::vector<const TarloDocRef*> rootDocs;
        for (const TarloDocRef* d : source) {
            if (!isWithin(d->path, root)) continue;
            // A document under nested workspace folders belongs to the innermost one.
            bool deeper = std::any_of(roots.begin(), roots.end(), [&](const std::string& other) {
                return other.size() > root.size() && isWithin(d->path, other);
            });
            if (!deeper) rootDocs.push_back(d);
        }
        std::string name(lastPathComponent(root));
        groups.push_back(RootGroup{
            root, name, buildRootTree(rootDocs, root, name, showEmptyFolders_ ? &visiblePaths : nullptr)});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const RootGroup& a, const RootGroup& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return groups;
}

const TarloTreeNode* RepoStore::findNode(const std::string& id, const std::vector<TarloTreeNode>& nodes) {
    // Depth first, a node before its children. The result points into the given nodes and lives no
    // longer than they do.
    for (const TarloTreeNode& node : nodes) {
        if (node.id == id) return &node;
        if (node.children)
            if (const TarloTreeNode* hit = findNode(id, *node.children)) return hit;
    }
    return nullptr;
}

std::vector<TarloTreeNode> RepoStore::pinnedNodes(const std::vector<RootGroup>& groups) const {
    std::vector<TarloTreeNode> tops;
    for (const RootGroup& g : groups) tops.insert(tops.end(), g.nodes.begin(), g.nodes.end());
    std::vector<TarloDocRef> loose = looseDocs();
    std::vector<TarloTreeNode> pinned;
    // Documents are looked up before folders, and in docs_ without the filters, so a pinned
    // document stays visible while its kind is hidden. A pin that matches nothing is left out of
    // the result but kept in pinnedPaths_, so it returns when its target does.
    for (const std::string& path : pinnedPaths_) {
        auto byPath = [&](const TarloDocRef& d) { return d.path == path; };
        auto scanned = std::find_if(docs_.begin(), docs_.end(), byPath);
        const TarloDocRef* found = scanned != docs_.end() ? &*scanned : nullptr;
        if (!found)
            if (auto it = std::find_if(loose.begin(), loose.end(), byPath); it != loose.end()) found = &*it;
        if (found)
            pinned.push_back(TarloTreeNode{found->path, found->name, *found, std::nullopt});
        else if (const TarloTreeNode* node = findNode(path, tops))
            pinned.push_back(*node);
    }
    sortNodesByName(pinned);
    return pinned;
}

std::optional<TarloDocRef> RepoStore::doc(const std::optional<std::string>& path) const {
    if (!path) return std::nullopt;
    // Scanned documents come before loose ones. The filters do not count here, so a hidden
    // document can still be found by its path.
    for (const TarloDocRef& d : docs_)
        if (d.path == *path) return d;
    for (TarloDocRef& d : looseDocs())
        if (d.path == *path) return d;
    return std::nullopt;
}

std::vector<TarloDocRef> RepoStore::looseDocs() const {
    std::vector<TarloDocRef> out;
    // The disk is asked on each call: a loose file that is missing disappears from the result
    // while its entry stays, and it is back once the file is.
    for (const std::string& file : looseFiles_)
        if (fileExists(file)) out.push_back(TarloDocRef::fromPath(file));
    sortDocsByName(out);
    return out;
}

std::vector<TarloDocRef> RepoStore::visibleSiblings(const std::string& path) const {
    // Folders are compared as plain strings, so the path must be spelled the way the documents are
    // listed.
    std::string folder = parentPath(path);
    std::vector<TarloDocRef> out;
    for (const TarloDocRef& d : docs_)
        if (isShown(d) && d.parentDirPath == folder) out.push_back(d);
    // A document opened on its own is no scanned folder's, yet is one the window offers.
    for (const TarloDocRef& d : looseDocs())
        if (d.parentDirPath == folder &&
            std::none_of(out.begin(), out.end(), [&](const TarloDocRef& o) { return o.path == d.path; }))
            out.push_back(d);
    sortDocsByName(out);
    return out;
}

void RepoStore::togglePin(const std::string& path) {
    std::set<std::string> pins = pinnedPaths_;
    // erase() returns 0 when there was no pin, and then one is added.
    if (!pins.erase(path)) pins.insert(path);
    assignPinnedPaths(std::move(pins));
    persistProject();
}

void RepoStore::addFolder(const std::string& folder) {
    std::string canonical = canonicalPath(folder);
    std::vector<std::string> roots = normalizedScanRoots();
    if (std::find(roots.begin(), roots.end(), canonical) != roots.end()) return;
    // Tested before the folder is added, while the workspace is still empty.
    if (scanRoots_.empty() && project_ && project_->hasDefaultName()) {
        // The name comes from the folder as it was chosen, not from its canonical path, so a link
        // gives its own name. "/w/notes/" is cut to "/w/notes" and gives "notes"; the size test
        // leaves "/" alone.
        std::string trimmed = folder;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        project_->name = std::string(lastPathComponent(trimmed));
    }
    std::vector<std::string> next = scanRoots_;
    next.push_back(canonical);
    assignScanRoots(std::move(next));
    persistProject();
    rescan();
}

void RepoStore::removeFolder(const std::string& folder) {
    std::string target = canonicalPath(folder);
    std::vector<std::string> next;
    // Compared in canonical form, so entries that spell the same folder differently go together.
    // The folder's group leaves the tree at once; its documents stay in docs_ until the rescan
    // ends.
    for (const std::string& root : scanRoots_)
        if (canonicalPath(root) != target) next.push_back(root);
    assignScanRoots(std::move(next));
    persistProject();
    rescan();
}

void RepoStore::addLooseFile(const std::string& file) {
    std::string canonical = canonicalPath(file);
    for (const std::string& entry : looseFiles_)
        if (canonicalPath(entry) == canonical) return;
    // A file a workspace folder already covers is not added. finishMove() relies on this when a
    // loose file moves into such a folder.
    for (const std::string& root : normalizedScanRoots())
        if (isWithin(canonical, root)) return;
    std::vector<std::string> next = looseFiles_;
    next.push_back(canonical);
    assignLooseFiles(std::move(next));
    persistProject();
}

void RepoStore::removeLooseFile(const std::string& file) {
    std::string target = canonicalPath(file);
    std::vector<std::string> next;
    for (const std::string& entry : looseFiles_)
        if (canonicalPath(entry) != target) next.push_back(entry);
    bool removed = next.size() != looseFiles_.size();
    assignLooseFiles(std::move(next));
    // The record is written only if an entry really went, so forgetDocument() can call this for
    // documents that were not loose.
    if (removed) persistProject();
}

// True for loose files as well as for files inside a workspace folder.
bool RepoStore::isInScanRoot(const std::string& file) const {
    std::string canonical = canonicalPath(file);
    for (const std::string& entry : looseFiles_)
        if (canonicalPath(entry) == canonical) return true;
    for (const std::string& root : normalizedScanRoots())
        if (isWithin(canonical, root)) return true;
    return false;
}

// ---- scan cache

std::optional<std::string> RepoStore::scanCachePath() const {
    if (!project_) return std::nullopt;
    // Qualified, because the member of the same name hides the free function.
    return tarlo::scanCachePath(project_->id);
}

std::vector<TarloDocRef> RepoStore::loadScanCache() const {
    std::optional<std::string> path = scanCachePath();
    return path ? readScanCache(*path) : std::vector<TarloDocRef>{};
}

void RepoStore::saveScanCache(const std::vector<TarloDocRef>& docs) const {
    std::optional<std::string> path = scanCachePath();
    if (!path) return;
    // The paths are copied here on the main thread, so the task does not touch a list that may
    // change meanwhile. The single writer thread makes the newest list the last one written.
    auto paths = std::make_shared<std::vector<std::string>>();
    paths->reserve(docs.size());
    for (const TarloDocRef& d : docs) paths->push_back(d.path);
    cacheWriter().start([path = *path, paths] { writeScanCache(path, *paths); });
}

void RepoStore::waitForScanCacheWrites() {
    // Blocks the caller until the pool is idle, which includes the freeing tasks of retire().
    cacheWriter().waitForDone();
}

// ---- document file operations

std::optional<std::string> RepoStore::newDiagramFolder(const std::optional<std::string>& selection) {
    // The folder comes from the selected document, else from the first top-level document of the
    // first group, else it is "tarlo" below that group's root. That last one may not exist yet;
    // createUntitledDiagram() makes it.
    if (std::optional<TarloDocRef> selected = doc(selection)) return selected->parentDirPath;
    const std::vector<RootGroup>& groups = rootGroups();
    if (groups.empty()) return std::nullopt;
    for (const TarloTreeNode& node : groups.front().nodes)
        if (node.doc) return node.doc->parentDirPath;
    return groups.front().id + "/tarlo";
}

std::optional<std::string> RepoStore::createUntitledDiagram(const std::string& folder) {
    try {
        // A failure is not reported here: creating the file in the missing folder then fails with
        // an error and gives nullopt.
        createDirectories(folder);
    } catch (const FileError&) {}
    for (int skip = 0; skip < kMoveAttempts; ++skip) {
        std::string path =
            uniqueDocumentPath(folder, "Untitled", std::string(Tarlo::documentExtension), nullptr);
        // O_EXCL: a file made there in between is never overwritten; the next name is tried.
        int error = fs_->createNew(path, {});
        if (error == EEXIST) continue;
        if (error != 0) return std::nullopt;
        // Noted before control returns to the event loop, where the watcher's report of the new
        // file arrives, so the store's own file is not marked unseen.
        selfInitiatedPaths_.insert(path);
        std::vector<TarloDocRef> next = docs_;
        next.push_back(TarloDocRef::fromPath(path));
        setDocs(std::move(next));
        return path;
    }
    return std::nullopt;
}

// Returns 0 with moved set, or an error number with moved untouched. Reaching the own path is a
// success without a rename. The suffix of the document is kept, so a move does not change its
// kind.
int RepoStore::moveWithRetry(const TarloDocRef& doc, const std::string& folder, const std::string& base,
                             const std::string* ownPath, std::optional<std::string>& moved) {
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        std::string destination = uniqueDocumentPath(folder, base, doc.fileSuffix, ownPath);
        if (ownPath && destination == *ownPath) {
            moved = doc.path;
            return 0;
        }
        int error = fs_->renameNoReplace(doc.path, destination);
        if (error == EEXIST) continue; // taken in between: the next free name
        if (error != 0) return error;
        moved = destination;
        return 0;
    }
    return EEXIST;
}

std::optional<std::string> RepoStore::rename(const TarloDocRef& doc, const std::string& newName) {
    std::string base = cleanDocumentBaseName(newName);
    // A name with nothing usable left after cleaning changes nothing.
    if (base.empty()) return std::nullopt;
    std::optional<std::string> moved;
    if (moveWithRetry(doc, doc.parentDirPath, base, &doc.path, moved) != 0 || !moved) return std::nullopt;
    // The file stayed where it was, so the sidecar, pins and lists need no update.
    if (*moved == doc.path) return moved;
    return finishMove(doc, *moved);
}

std::optional<std::string> RepoStore::move(const TarloDocRef& doc, const std::string& folder) {
    // Without this test a move into its own folder would find its name taken, by itself, and end
    // up as "plan 2".
    if (canonicalPath(doc.parentDirPath) == canonicalPath(folder)) return doc.path;
    try {
        createDirectories(folder);
    } catch (const FileError&) {}
    std::optional<std::string> moved;
    if (moveWithRetry(doc, folder, doc.name, nullptr, moved) != 0 || !moved) return std::nullopt;
    return finishMove(doc, *moved);
}

// Runs after the document has been renamed on disk and brings along what refers to it by path:
// sidecar, pin, loose entry and list entry. It does not fail; a sidecar that cannot be moved stays
// under its old name.
std::string RepoStore::finishMove(const TarloDocRef& doc, const std::string& destination) {
    FileWriteQueue::shared().flush(); // a comment save still on its way lands before the sidecar moves
    selfInitiatedPaths_.insert(destination);
    std::string from = sidecarOf(doc.path), to = commentSidecarPath(destination);
    // The rename does not replace a sidecar already at the destination, and a sidecar another
    // document still needs stays where it is.
    if (from != to && entryExists(from) && !sidecarIsShared(doc.path)) fs_->renameNoReplace(from, to);
    if (pinnedPaths_.count(doc.path)) {
        std::set<std::string> pins = pinnedPaths_;
        pins.erase(doc.path);
        pins.insert(destination);
        assignPinnedPaths(std::move(pins));
        persistProject();
    }
    std::string canonicalSource = canonicalPath(doc.path);
    if (std::any_of(looseFiles_.begin(), looseFiles_.end(),
                    [&](const std::string& f) { return canonicalPath(f) == canonicalSource; })) {
        // Removed first, then offered again: addLooseFile() declines a destination inside a
        // workspace folder, and the file is then an ordinary document of that folder.
        removeLooseFile(doc.path);
        addLooseFile(destination);
    }
    std::vector<TarloDocRef> next;
    next.reserve(docs_.size() + 1);
    for (const TarloDocRef& d : docs_)
        if (d.path != doc.path) next.push_back(d);
    // Appended out of order; setDocs() normalizes the list again. The old path's unseen mark goes
    // with its entry.
    next.push_back(TarloDocRef::fromPath(destination));
    setDocs(std::move(next));
    return destination;
}

// Removes the path from pins, loose files and the list without touching the disk. Steps with
// nothing to remove have no effect on the record.
void RepoStore::forgetDocument(const std::string& path) {
    if (pinnedPaths_.count(path)) {
        std::set<std::string> pins = pinnedPaths_;
        pins.erase(path);
        assignPinnedPaths(std::move(pins));
        persistProject();
    }
    removeLooseFile(path);
    std::vector<TarloDocRef> next;
    for (const TarloDocRef& d : docs_)
        if (d.path != path) next.push_back(d);
    setDocs(std::move(next));
}

void RepoStore::deleteDocument(const std::string& path) {
    // Content still queued has to reach the file before its size is read, or a document just typed
    // into would pass for empty.
    FileWriteQueue::shared().flush();
    struct stat st {};
    // lstat looks at the entry itself, so a link is not a regular file and is kept. A file already
    // gone skips this block, and its sidecar and entries are still cleared.
    if (::lstat(path.c_str(), &st) == 0) {
        // Only an abandoned new diagram is removed: content written meanwhile is kept.
        if (!S_ISREG(st.st_mode) || st.st_size != 0) return;
        fs_->removeFile(path);
    }
    if (!sidecarIsShared(path)) fs_->removeFile(sidecarOf(path));
    forgetDocument(path);
}

std::optional<TrashedDocument> RepoStore::moveToTrash(const std::string& path) {
    FileWriteQueue::shared().flush();
    // Asked while the document is still in its folder, before the trash takes it.
    bool sharedSidecar = sidecarIsShared(path);
    std::optional<std::string> trashed = tarlo::moveToTrash(path, *fs_);
    if (!trashed) return std::nullopt;
    // The pin and the loose entry are noted now, because forgetDocument() below erases both and
    // restoreFromTrash() needs them.
    TrashedDocument moved{path,
                          *trashed,
                          std::nullopt,
                          std::nullopt,
                          pinnedPaths_.count(path) > 0,
                          std::ranges::find(looseFiles_, path) != looseFiles_.end()};
    std::string sidecar = sidecarOf(path);
    // sidecar is set only when trashedSidecar is, and restoreFromTrash() relies on that pairing
    // when it dereferences the second after testing the first. A sidecar that could not be trashed
    // does not undo the trashing of the document.
    if (!sharedSidecar && entryExists(sidecar))
        if ((moved.trashedSidecar = tarlo::moveToTrash(sidecar, *fs_))) moved.sidecar = sidecar;
    forgetDocument(path);
    return moved;
}

bool RepoStore::restoreFromTrash(const TrashedDocument& trashed) {
    // If the document cannot be put back, the sidecar, pin and loose entry are left alone.
    if (!tarlo::restoreFromTrash(trashed.trashed, trashed.path, *fs_)) return false;
    if (trashed.sidecar) tarlo::restoreFromTrash(*trashed.trashedSidecar, *trashed.sidecar, *fs_);
    // Back as it was listed: its pin and its place among the loose files, else by the next scan.
    if (trashed.loose) addLooseFile(trashed.path);
    // This toggles on, since forgetDocument() took the pin out when the document was trashed.
    if (trashed.pinned) togglePin(trashed.path);
    rescan();
    return true;
}

} // namespace tarlo
