#pragma once
// The document store of one workspace window: the documents found below its folders, the
// folders, pins, loose files, sidebar filters and unseen marks, the file operations on
// documents, and the saving of its settings into the workspace record. Main thread only; scans
// run on the thread pool and hand their result back to the store if it still exists.

#include "app/workspace/DirectoryWatcher.h"
#include "app/workspace/FileSystem.h"
#include "app/workspace/TarloDocRef.h"
#include "app/workspace/TarloProject.h"
#include "app/workspace/Trash.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarlo {

class ProjectLibrary;

class RepoStore final : public QObject {
    Q_OBJECT
  public:
    using SaveProject = std::function<void(const TarloProject&)>;

    // The store of a workspace record; documents come from the scan cache at once.
    RepoStore(TarloProject project, SaveProject saveProject, QObject* parent = nullptr);
    // A store without a record over one folder; it keeps no scan cache.
    explicit RepoStore(const std::string& folder, QObject* parent = nullptr);
    ~RepoStore() override;

    // Saves the store's own fields into the library's current record; nothing once it is gone.
    static SaveProject savingInto(ProjectLibrary& library);

    const std::vector<TarloDocRef>& docs() const { return docs_; }
    bool isScanning() const { return isScanning_; }
    bool rescanQueued() const { return rescanQueued_; }
    const std::set<std::string>& pinnedPaths() const { return pinnedPaths_; }
    const std::vector<std::string>& scanRoots() const { return scanRoots_; }
    const std::vector<std::string>& looseFiles() const { return looseFiles_; }
    int64_t sidebarTreeRevision() const { return sidebarTreeRevision_; }
    const std::set<std::string>& unseenPaths() const { return unseenPaths_; }
    int64_t gitStateRevision() const { return gitStateRevision_; }
    const std::optional<std::string>& activeDocPath() const { return activeDocPath_; }
    bool showTarlo() const { return showTarlo_; }
    bool showMarkdown() const { return showMarkdown_; }
    bool showEmptyFolders() const { return showEmptyFolders_; }
    const std::optional<TarloProject>& project() const { return project_; }
    bool hasProject() const { return project_.has_value(); }
    bool didStartup() const { return didStartup_; }

    void setActiveDocPath(std::optional<std::string> path);
    void setShowTarlo(bool show);
    void setShowMarkdown(bool show);
    void setShowEmptyFolders(bool show);
    void setDidStartup(bool done);

    // Record saving: persist copies the settings into the record and saves it 0.3 s later.
    void persistProject();
    void scheduleProjectSave();
    void flushPendingSave();
    // A record save waits for its pause.
    bool savePending() const { return saveTimer_.isActive(); }

    // A full scan of the folders, or one queued behind the running scan.
    void rescan();
    // Applies a scan result: normalised, published and cached only when it changed.
    void setDocs(std::vector<TarloDocRef> docs);
    // firstListing: the store's first full scan, whose list is the first one shown.
    void scanFinished(bool firstListing = false);

    void markUnseen(const std::vector<std::string>& paths);
    bool hasUnseenChanges(const std::string& folder) const;

    // The folders in canonical form, first occurrence kept.
    std::vector<std::string> normalizedScanRoots() const;
    // One group per folder, rebuilt only after the tree revision moved.
    const std::vector<RootGroup>& rootGroups();
    std::vector<RootGroup> buildRootGroups() const;
    std::vector<TarloTreeNode> pinnedNodes(const std::vector<RootGroup>& groups) const;
    static const TarloTreeNode* findNode(const std::string& id, const std::vector<TarloTreeNode>& nodes);
    std::optional<TarloDocRef> doc(const std::optional<std::string>& path) const;
    std::vector<TarloDocRef> looseDocs() const;
    std::vector<TarloDocRef> visibleSiblings(const std::string& path) const;

    void togglePin(const std::string& path);
    void addFolder(const std::string& folder);
    void removeFolder(const std::string& folder);
    void addLooseFile(const std::string& file);
    void removeLooseFile(const std::string& file);
    bool isInScanRoot(const std::string& file) const;

    // "<app data>/cache-<UUID>.json", or nothing for a store without a record.
    std::optional<std::string> scanCachePath() const;
    std::vector<TarloDocRef> loadScanCache() const;
    void saveScanCache(const std::vector<TarloDocRef>& docs) const;
    // Returns once every scan cache write asked for so far is done.
    static void waitForScanCacheWrites();

    // Document file operations. A failure returns nothing (or false) and changes nothing.
    std::optional<std::string> newDiagramFolder(const std::optional<std::string>& selection);
    std::optional<std::string> createUntitledDiagram(const std::string& folder);
    std::optional<std::string> rename(const TarloDocRef& doc, const std::string& newName);
    std::optional<std::string> move(const TarloDocRef& doc, const std::string& folder);
    // Removes an abandoned new diagram; one that has content by now stays.
    void deleteDocument(const std::string& path);
    // Moves a document (and its own comments file) to the Trash; where each went.
    std::optional<TrashedDocument> moveToTrash(const std::string& path);
    // Puts back what moveToTrash moved, listed as it was; false when the document could not go back.
    bool restoreFromTrash(const TrashedDocument& trashed);

    // Following the disk: a watcher over the folders from the start of the first scan on (a full
    // scan reads the folders once its watches are in place); its batches are filtered on its
    // thread, then queued and handled here in place (documents replaced or removed, changed
    // folders rescanned on their own), or by a full rescan.
    void startWatching();
    const DirectoryWatcher* directoryWatcher() const { return dirWatcher_.get(); }
    const std::vector<std::string>& watchedRoots() const { return watchedRoots_; }
    static bool isGitHeadPath(std::string_view path);
    static bool isNoteworthyBatch(const std::vector<DirectoryChange>& batch);
    static std::vector<DirectoryChange> relevantChanges(const std::vector<DirectoryChange>& batch);
    void enqueueDirectoryChanges(std::vector<DirectoryChange> changes);
    // news: the documents the changes bring or touch are marked unseen.
    void handleDirectoryChanges(const std::vector<DirectoryChange>& batch, bool news = true);
    // Full rescans asked for by the watcher so far (tests count them).
    int watcherRescans() const { return watcherRescans_; }
    // A full rescan waits for the burst of lost events to end.
    bool rescanPending() const { return rescanDebounce_.isActive(); }

    // Tests make file operations fail through this.
    void setFileSystem(FileSystem& fs) { fs_ = &fs; }

  signals:
    void docsChanged();
    void isScanningChanged();
    void pinnedPathsChanged();
    void scanRootsChanged();
    void looseFilesChanged();
    void sidebarTreeRevisionChanged();
    void unseenPathsChanged();
    void gitStateRevisionChanged();
    void activeDocPathChanged();
    void filtersChanged();
    void didStartupChanged();

  private:
    struct TargetedScanRequest {
        std::string path;
        int maxDepth;
    };
    void setUpDebounces();
    void scheduleRescan();
    void scheduleTargetedScan();
    void runTargetedScan(std::vector<TargetedScanRequest> requests, std::vector<TarloDocRef> docs,
                         std::set<std::string> knownPaths, bool news);
    void assignDocs(std::vector<TarloDocRef> docs);
    void assignScanRoots(std::vector<std::string> roots);
    void assignLooseFiles(std::vector<std::string> files);
    void assignPinnedPaths(std::set<std::string> pins);
    void assignUnseenPaths(std::set<std::string> paths);
    void setScanning(bool scanning);
    void raiseTreeRevision();
    void setFilter(bool& field, bool value);
    bool isShown(const TarloDocRef& doc) const;
    int moveWithRetry(const TarloDocRef& doc, const std::string& folder, const std::string& base,
                      const std::string* ownPath, std::optional<std::string>& moved);
    // The sidecar, pin, loose-file entry and list entry follow a document that has moved.
    std::string finishMove(const TarloDocRef& doc, const std::string& destination);
    void forgetDocument(const std::string& path);

    std::vector<TarloDocRef> docs_;
    bool isScanning_ = false;
    std::set<std::string> pinnedPaths_;
    std::vector<std::string> scanRoots_;
    std::vector<std::string> looseFiles_;
    int64_t sidebarTreeRevision_ = 0;
    std::set<std::string> unseenPaths_;
    int64_t gitStateRevision_ = 0;
    std::optional<std::string> activeDocPath_;
    std::set<std::string> selfInitiatedPaths_;
    bool showTarlo_ = true;
    bool showMarkdown_ = true;
    bool showEmptyFolders_ = false;
    std::optional<std::vector<RootGroup>> cachedGroups_;
    int64_t cachedGroupsRevision_ = -1;
    std::optional<TarloProject> project_;
    SaveProject saveProject_;
    QTimer saveTimer_;
    bool rescanQueued_ = false;
    bool listedOnce_ = false;
    bool didStartup_ = false;
    FileSystem* fs_ = &FileSystem::real();
    std::unique_ptr<DirectoryWatcher> dirWatcher_;
    std::vector<std::string> watchedRoots_;
    std::vector<DirectoryChange> queuedDirectoryChanges_;
    QTimer rescanDebounce_, targetedDebounce_;
    int watcherRescans_ = 0;
};

} // namespace tarlo
