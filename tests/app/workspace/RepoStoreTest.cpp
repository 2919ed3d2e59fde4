/*
 * Checks that a workspace's store keeps its document list, the files on disk and the saved record
 * in step. Most tests build a Workspace over folders of a temporary home, fill the list by a scan
 * or through setDocs(), act on the store, and then compare the list, the disk and the records
 * caught by the save callback. Changes are saved after a delay, so a test waits or calls
 * flushPendingSave() before it counts saves. FaultyFileSystem stands in for the store's file
 * operations where a step has to fail or a target has to be taken.
 */
#include "app/workspace/RepoStore.h"
#include "../../support/Waiting.h"
#include "TempHome.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <cerrno>
#include <gtest/gtest.h>

using namespace tarlo;

namespace {

void touch(const std::string& path, const std::string& bytes = "# x\n") {
    createDirectories(parentPath(path));
    writeFileAtomically(path, bytes);
}

// Keeps the order of the documents, so comparing the result with a vector also checks how the list
// is sorted.
std::vector<std::string> paths(const std::vector<TarloDocRef>& docs) {
    std::vector<std::string> out;
    for (const TarloDocRef& d : docs) out.push_back(d.path);
    return out;
}

// Declared after the temporary home: background scans and cache writes end before it goes.
struct DrainBackgroundWork {
    ~DrainBackgroundWork() {
        QThreadPool::globalInstance()->waitForDone();
        RepoStore::waitForScanCacheWrites();
    }
};

// A workspace over folders of a temporary home, counting the record saves.
struct Workspace {
    // Members are destroyed from the last to the first: the store goes while saves can still take
    // a record, then the drain waits for background work, and the home is removed last. Reordering
    // them breaks this.
    TempHome home;
    DrainBackgroundWork drain;
    std::vector<TarloProject> saves;
    std::unique_ptr<RepoStore> store;
    explicit Workspace(std::vector<std::string> folders = {"/w"}, std::string name = "Notes") {
        // Callers give folders relative to the home, such as "/w"; each becomes a full path here.
        // The folder is made first so that it exists when canonicalPath() looks at it.
        for (std::string& f : folders) {
            createDirectories(home.path(f));
            f = canonicalPath(home.path(f));
        }
        store = std::make_unique<RepoStore>(TarloProject::make(std::move(name), std::move(folders)),
                                            [this](const TarloProject& p) { saves.push_back(p); });
    }
    // Resolves the home alone and appends the rest as text, so it also works for files that do not
    // exist yet.
    std::string path(const std::string& rest) const { return canonicalPath(home.path()) + rest; }
    void scan() {
        store->rescan();
        // On a timeout ASSERT_TRUE leaves scan() but not the test that called it, which goes on
        // with the failure recorded.
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !store->isScanning(); }, 5000));
    }
};

} // namespace

TEST(RepoStore, FilterChangesSaveOnceAfterTheDelay) {
    Workspace ws;
    int64_t revision = ws.store->sidebarTreeRevision();
    ws.store->setShowMarkdown(true);
    EXPECT_EQ(ws.store->sidebarTreeRevision(), revision) << "an equal value changes nothing";
    ws.store->setShowMarkdown(false);
    ws.store->setShowEmptyFolders(true);
    ws.store->setShowTarlo(false);
    // Each of the three changed filters raises the revision at once, while their saves are merged:
    // the single record checked below holds all three new values.
    EXPECT_EQ(ws.store->sidebarTreeRevision(), revision + 3);
    EXPECT_TRUE(ws.saves.empty()) << "saved later, not at once";
    EXPECT_TRUE(ws.store->savePending());
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !ws.saves.empty(); }, 10000));
    EXPECT_FALSE(ws.store->savePending()) << "no second save follows";
    ASSERT_EQ(ws.saves.size(), 1u);
    EXPECT_TRUE(!ws.saves[0].showMarkdown && ws.saves[0].showEmptyFolders && !ws.saves[0].showTarlo);

    ws.store->setShowTarlo(true);
    ws.store->flushPendingSave();
    EXPECT_EQ(ws.saves.size(), 2u);
    EXPECT_FALSE(ws.store->savePending()) << "the flushed save is not repeated";
}

TEST(RepoStore, SavesOnlyItsOwnFieldsIntoTheLibrarysRecord) {
    TempHome home;
    DrainBackgroundWork drain;
    QSettings settings = home.settings();
    settings.setValue("tarlo.scanRootsCustomized", true);
    ProjectLibrary library(settings);
    TarloProject record = library.createProject("New Workspace 2", {});
    RepoStore store(record, RepoStore::savingInto(library));
    // The store took its copy of the record before this, so the new date is in the library alone.
    // A save that replaced the whole record instead of merging its fields would lose it.
    library.markOpened(record.id);
    Date opened = *library.project(record.id)->lastOpenedAt;
    createDirectories(home.path("/notes"));
    store.addFolder(home.path("/notes"));
    store.flushPendingSave();
    std::optional<TarloProject> saved = library.project(record.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "notes") << "a default-named workspace takes its first folder's name";
    EXPECT_EQ(saved->folders, std::vector<std::string>{canonicalPath(home.path("/notes"))});
    EXPECT_EQ(*saved->lastOpenedAt, opened) << "the store's older copy never winds the date back";

    library.remove(record.id);
    // The pin gives the store something to save, so the flush really reaches the callback with a
    // record the library no longer has. The pinned path need not exist.
    store.togglePin("/x.md");
    store.flushPendingSave();
    EXPECT_FALSE(library.project(record.id)) << "a deleted workspace is not written back";
    EXPECT_FALSE(fileExists(library.directory() + "/" + record.fileName()));
}

TEST(RepoStore, UnseenMarks) {
    Workspace ws;
    // These paths are not on disk. setDocs() puts them in the list directly, so no scan is needed.
    ws.store->setDocs({TarloDocRef::fromPath("/w/a.md"), TarloDocRef::fromPath("/w/b.md")});
    ws.store->markUnseen({"/w/a.md", "/w/b.md"});
    ws.store->setDocs({TarloDocRef::fromPath("/w/a.md")});
    EXPECT_EQ(ws.store->unseenPaths(), (std::set<std::string>{"/w/a.md"}))
        << "vanished documents lose their mark";
    ws.store->setActiveDocPath("/w/a.md");
    EXPECT_TRUE(ws.store->unseenPaths().empty());
    ws.store->markUnseen({"/w/a.md"});
    EXPECT_TRUE(ws.store->unseenPaths().empty()) << "the shown document is never marked";
    // With no document shown, marks are accepted again. None of the three paths below is in the
    // list, so markUnseen() does not require that.
    ws.store->setActiveDocPath(std::nullopt);
    ws.store->markUnseen({"/w/docs/x.tarlo.md", "/w/docsother/x.md", "/w/docs/X.TARLO.MD"});
    EXPECT_TRUE(ws.store->hasUnseenChanges("/w/docs"));
    ws.store->setShowMarkdown(false);
    ws.store->setShowTarlo(false);
    EXPECT_FALSE(ws.store->hasUnseenChanges("/w/docs")) << "X.TARLO.MD is Markdown, which is hidden";
    // Tarlo documents stay hidden, so x.tarlo.md cannot count, and docsother is a different
    // folder. The result rests on X.TARLO.MD, whose capital suffix makes it plain Markdown.
    ws.store->setShowMarkdown(true);
    EXPECT_TRUE(ws.store->hasUnseenChanges("/w/docs"));
}

TEST(RepoStore, GroupsPinsAndLooseFiles) {
    // Covers a folder inside another, one given twice and one apart from the rest. Each document
    // belongs to its innermost folder, so x.md goes to sub, while subway, which merely begins with
    // the same letters, stays in w.
    Workspace ws({"/w", "/w/sub", "/w", "/elsewhere/docs"});
    std::string w = ws.path("/w");
    touch(ws.path("/loose/readme.md"));
    ws.store->setShowMarkdown(true);
    ws.store->setDocs({TarloDocRef::fromPath(w + "/sub/x.md"), TarloDocRef::fromPath(w + "/y.md"),
                       TarloDocRef::fromPath(w + "/subway/z.md"),
                       TarloDocRef::fromPath(w + "/a/b.tarlo.md")});
    EXPECT_EQ(ws.store->normalizedScanRoots().size(), 3u) << "a folder listed twice is one root";
    const std::vector<RootGroup>& groups = ws.store->rootGroups();
    ASSERT_EQ(groups.size(), 3u);
    // The groups come out by name and not in the order given above, and a folder without documents
    // keeps its group.
    EXPECT_EQ(groups[0].name, "docs");
    EXPECT_TRUE(groups[0].nodes.empty());
    EXPECT_EQ(groups[1].name, "sub");
    ASSERT_EQ(groups[1].nodes.size(), 1u);
    EXPECT_EQ(groups[2].name, "w");
    EXPECT_EQ(groups[2].nodes.size(), 3u) << "a, subway and y; x belongs to the inner folder";
    EXPECT_EQ(&ws.store->rootGroups(), &groups) << "unchanged revision: the cached groups";

    ws.store->addLooseFile(ws.path("/loose/readme.md"));
    // This file already lies in a workspace folder, so it does not become a loose file.
    ws.store->addLooseFile(w + "/y.md");
    EXPECT_EQ(ws.store->looseFiles(), std::vector<std::string>{ws.path("/loose/readme.md")});
    EXPECT_TRUE(ws.store->isInScanRoot(w + "/y.md"));
    ws.store->togglePin(w + "/y.md");
    ws.store->togglePin(ws.path("/loose/readme.md"));
    ws.store->togglePin(w + "/a");
    // Neither a listed document, a folder of the tree nor a loose file, so this pin gives no node.
    // The other three come out by name, although y was pinned first.
    ws.store->togglePin("/nowhere");
    std::vector<std::string> pinned;
    for (const TarloTreeNode& n : ws.store->pinnedNodes(ws.store->rootGroups())) pinned.push_back(n.name);
    EXPECT_EQ(pinned, (std::vector<std::string>{"a", "readme", "y"}));
    EXPECT_EQ(ws.store->doc(ws.path("/loose/readme.md"))->name, "readme");
    EXPECT_EQ(paths(ws.store->visibleSiblings(w + "/sub/x.md")), std::vector<std::string>{w + "/sub/x.md"});

    // Clears the save left by the pins and the loose file; otherwise savePending() below would be
    // true for their sake.
    ws.store->flushPendingSave();
    int64_t revision = ws.store->sidebarTreeRevision();
    size_t saves = ws.saves.size();
    ws.store->removeLooseFile("/not/loose.md");
    // The revision goes up even when the path was not a loose file; it is the save that is
    // skipped.
    EXPECT_EQ(ws.store->sidebarTreeRevision(), revision + 1);
    EXPECT_FALSE(ws.store->savePending()) << "nothing removed, nothing saved";
    EXPECT_EQ(ws.saves.size(), saves);
    ws.store->removeLooseFile(ws.path("/loose/readme.md"));
    EXPECT_TRUE(ws.store->savePending()) << "a loose file removed is saved";
}

TEST(RepoStore, ScansAndQueuesOneRescan) {
    Workspace ws;
    touch(ws.path("/w/a.md"));
    touch(ws.path("/w/node_modules/x.md"));
    ws.store->rescan();
    // The first call has started a scan, so this one is queued, and the next finds a rescan
    // already waiting and adds no other.
    ws.store->rescan();
    ws.store->rescan();
    EXPECT_TRUE(ws.store->rescanQueued());
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !ws.store->isScanning(); }, 5000));
    EXPECT_EQ(paths(ws.store->docs()), std::vector<std::string>{ws.path("/w/a.md")});
    EXPECT_FALSE(ws.store->rescanQueued());
    // The cache file is written in the background and may come after the scan has ended, so the
    // test waits for it before a second store reads it.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return fileExists(*ws.store->scanCachePath()); }, 10000));

    // A new store over the same record shows the cached list before any scan.
    RepoStore again(*ws.store->project(), [](const TarloProject&) {});
    EXPECT_EQ(paths(again.docs()), std::vector<std::string>{ws.path("/w/a.md")});
    // A store made from a bare folder has no cache path, so its list is empty until it scans.
    RepoStore folderOnly(ws.path("/w"));
    EXPECT_FALSE(folderOnly.scanCachePath());
    EXPECT_TRUE(folderOnly.docs().empty());
}

// Acceptance: new diagrams take the first free name; a rename finds a free name and carries
// the sidecar and the pin, and the record is written once about 0.3 s later.
TEST(RepoStore, NewDiagramAndRename) {
    Workspace ws;
    std::string w = ws.path("/w");
    touch(w + "/Untitled.tarlo.md");
    touch(w + "/Untitled 3.tarlo.md");
    touch(w + "/plan.tarlo.md");
    touch(w + "/plan.tarlo.comments.json", "[]");
    touch(w + "/Roadmap.tarlo.md");
    ws.scan();
    ASSERT_EQ(ws.store->newDiagramFolder(std::nullopt), w);
    // "Untitled" and "Untitled 3" are taken, so the first gap, 2, is used and not the number after
    // the highest.
    EXPECT_EQ(ws.store->createUntitledDiagram(w), w + "/Untitled 2.tarlo.md");
    EXPECT_TRUE(ws.store->doc(w + "/Untitled 2.tarlo.md"));

    ws.store->togglePin(w + "/plan.tarlo.md");
    // Gets the pin's own save out of the way, so that the one counted later comes from the rename.
    ws.store->flushPendingSave();
    ws.saves.clear();
    QElapsedTimer clock;
    clock.start();
    std::optional<std::string> renamed =
        ws.store->rename(*ws.store->doc(w + "/plan.tarlo.md"), "  Roadmap.tarlo.md\n");
    ASSERT_EQ(renamed, w + "/Roadmap 2.tarlo.md");
    EXPECT_TRUE(fileExists(w + "/Roadmap 2.tarlo.comments.json"));
    EXPECT_FALSE(fileExists(w + "/plan.tarlo.comments.json"));
    EXPECT_EQ(ws.store->pinnedPaths(), std::set<std::string>{*renamed});
    EXPECT_FALSE(ws.store->doc(w + "/plan.tarlo.md"));
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !ws.saves.empty(); }, 10000));
    // The clock started before the rename. The bound sits a little under the 0.3 s delay to leave
    // room for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_FALSE(ws.store->savePending()) << "written once";
    ASSERT_EQ(ws.saves.size(), 1u);
    EXPECT_EQ(ws.saves[0].pinnedPaths, std::vector<std::string>{*renamed});

    const TarloDocRef roadmap = *ws.store->doc(*renamed);
    EXPECT_EQ(ws.store->rename(roadmap, "Roadmap 2"), *renamed) << "the own name is free";
    struct Bad {
        const char* name;
        const char* typed;
    } bad[] = {{"blank", "   "}, {"control character", "Road\tmap"}, {"only a suffix", ".tarlo.md"}};
    // Blank text trims to nothing and a bare suffix leaves no name. The tab is refused because it
    // stands inside the name, unlike the line break at the end of the name accepted above.
    for (const Bad& b : bad) EXPECT_FALSE(ws.store->rename(roadmap, b.typed)) << b.name;
}

// A file system that fails, or lets someone take the target, at one step.
struct FaultyFileSystem : FileSystem {
    // targetTakenOnce resets itself when it strikes, so the store's next try goes through. The two
    // failing faults last until the test sets another.
    enum class Fault { none, renameFails, crossDevice, targetTakenOnce } fault = Fault::none;
    int renameNoReplace(const std::string& from, const std::string& to) override {
        if (fault == Fault::renameFails) return EIO;
        if (fault == Fault::crossDevice) return EXDEV;
        if (fault == Fault::targetTakenOnce) {
            fault = Fault::none;
            // Creates the target after the store has picked the name as free and just before the
            // real rename, which must then refuse to overwrite it.
            writeFileAtomically(to, "someone else's");
        }
        return FileSystem::renameNoReplace(from, to);
    }
    int createNew(const std::string& path, std::string_view bytes) override {
        // Strikes on empty files, which is how a new diagram is created; a file created with
        // content passes through untouched.
        if (fault == Fault::targetTakenOnce && bytes.empty()) {
            fault = Fault::none;
            writeFileAtomically(path, "someone else's");
        }
        return FileSystem::createNew(path, bytes);
    }
};

TEST(RepoStore, MovesNeverOverwriteAndFailuresChangeNothing) {
    Workspace ws;
    std::string w = ws.path("/w");
    touch(w + "/a.md", "mine");
    touch(w + "/into/b.md");
    ws.scan();
    FaultyFileSystem fs;
    // The store goes on using this same object, so setting fs.fault later affects its next
    // operation.
    ws.store->setFileSystem(fs);

    fs.fault = FaultyFileSystem::Fault::targetTakenOnce;
    std::optional<std::string> moved = ws.store->move(*ws.store->doc(w + "/a.md"), w + "/into");
    ASSERT_EQ(moved, w + "/into/a 2.md");
    EXPECT_EQ(readFile(w + "/into/a.md"), "someone else's") << "the file made in between is kept";
    EXPECT_EQ(readFile(*moved), "mine");

    fs.fault = FaultyFileSystem::Fault::targetTakenOnce;
    EXPECT_EQ(ws.store->createUntitledDiagram(w), w + "/Untitled 2.tarlo.md");
    EXPECT_EQ(readFile(w + "/Untitled.tarlo.md"), "someone else's");

    // A rename across devices counts as a failure like the other one: the store does not fall back
    // to copying, and the list and the file stay as they were.
    for (auto fault : {FaultyFileSystem::Fault::renameFails, FaultyFileSystem::Fault::crossDevice}) {
        fs.fault = fault;
        std::vector<TarloDocRef> before = ws.store->docs();
        EXPECT_FALSE(ws.store->move(*ws.store->doc(*moved), w));
        EXPECT_FALSE(ws.store->rename(*ws.store->doc(*moved), "c"));
        EXPECT_EQ(paths(ws.store->docs()), paths(before));
        EXPECT_EQ(readFile(*moved), "mine");
    }
}

TEST(RepoStore, SharedSidecarStaysWithTheOtherDocument) {
    Workspace ws;
    std::string w = ws.path("/w");
    // Both plan.md and plan.tarlo.md use plan.tarlo.comments.json, because the sidecar's name
    // drops either suffix. Renaming one must leave it for the other.
    touch(w + "/plan.md");
    touch(w + "/plan.tarlo.md");
    touch(w + "/plan.tarlo.comments.json", "[]");
    ws.scan();
    ASSERT_TRUE(ws.store->rename(*ws.store->doc(w + "/plan.tarlo.md"), "other"));
    EXPECT_TRUE(fileExists(w + "/plan.tarlo.comments.json"));
    EXPECT_FALSE(fileExists(w + "/other.tarlo.comments.json"));
    ASSERT_TRUE(ws.store->moveToTrash(w + "/other.tarlo.md"));
    ws.store->deleteDocument(w + "/plan.md");
    EXPECT_TRUE(fileExists(w + "/plan.md")) << "a document with content is not an abandoned new one";
    EXPECT_TRUE(ws.store->doc(w + "/plan.md"));
}

TEST(RepoStore, DeletingAnAbandonedNewDiagram) {
    Workspace ws;
    std::string w = ws.path("/w");
    std::string fresh = *ws.store->createUntitledDiagram(w);
    // Pinned first to show that deleting takes the pin along with the still empty file and its
    // list entry.
    ws.store->togglePin(fresh);
    ws.store->deleteDocument(fresh);
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_FALSE(ws.store->doc(fresh));
    EXPECT_TRUE(ws.store->pinnedPaths().empty());
    ws.store->setDocs({TarloDocRef::fromPath(w + "/gone.md")});
    ws.store->togglePin(w + "/gone.md");
    ws.store->deleteDocument(w + "/gone.md");
    EXPECT_TRUE(ws.store->docs().empty()) << "a document already gone still leaves the list";
    EXPECT_TRUE(ws.store->pinnedPaths().empty());
}

// Acceptance: the Trash takes the document and its sidecar with matching info files; every
// injected failure leaves files, store and record as they were.
TEST(RepoStore, MovesDocumentsToTheTrash) {
    Workspace ws;
    std::string w = ws.path("/w");
    touch(w + "/notes.md", "body");
    touch(w + "/notes.tarlo.comments.json", "[]");
    ws.scan();
    ws.store->togglePin(w + "/notes.md");
    // Saves the pin now, so that savePending() in the loop can be true only because of a failed
    // move.
    ws.store->flushPendingSave();
    FaultyFileSystem fs;
    ws.store->setFileSystem(fs);
    std::string trash = ws.home.path("/data/Trash");

    for (auto fault : {FaultyFileSystem::Fault::renameFails, FaultyFileSystem::Fault::crossDevice}) {
        fs.fault = fault;
        // Taken anew in each pass, so a record written after either failure would show in the
        // count.
        size_t saves = ws.saves.size();
        EXPECT_FALSE(ws.store->moveToTrash(w + "/notes.md"));
        EXPECT_EQ(readFile(w + "/notes.md"), "body");
        EXPECT_TRUE(fileExists(w + "/notes.tarlo.comments.json"));
        EXPECT_TRUE(ws.store->doc(w + "/notes.md"));
        EXPECT_EQ(ws.store->pinnedPaths(), std::set<std::string>{w + "/notes.md"});
        EXPECT_FALSE(ws.store->savePending()) << "no record write";
        EXPECT_EQ(ws.saves.size(), saves);
        EXPECT_FALSE(fileExists(trash + "/info/notes.md.trashinfo")) << "the claimed info file is removed";
    }

    fs.fault = FaultyFileSystem::Fault::none;
    // Takes the name notes.md in both Trash folders. The document must then become notes.md.2,
    // with the number after the whole name, and its info file notes.md.2.trashinfo.
    touch(trash + "/files/notes.md", "trashed earlier");
    touch(trash + "/info/notes.md.trashinfo", "earlier");
    ASSERT_TRUE(ws.store->moveToTrash(w + "/notes.md"));
    EXPECT_FALSE(fileExists(w + "/notes.md"));
    EXPECT_FALSE(fileExists(w + "/notes.tarlo.comments.json"));
    EXPECT_EQ(readFile(trash + "/files/notes.md"), "trashed earlier");
    EXPECT_EQ(readFile(trash + "/files/notes.md.2"), "body");
    // The sidecar's name was free in the Trash, so it keeps it: the two files are numbered
    // separately.
    EXPECT_EQ(readFile(trash + "/files/notes.tarlo.comments.json"), "[]");
    std::string info = readFile(trash + "/info/notes.md.2.trashinfo");
    // Compares the text up to the date, which changes from run to run; the next check asks just
    // for a year that begins with 20.
    EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + w + "/notes.md\n");
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos);
    EXPECT_NE(readFile(trash + "/info/notes.tarlo.comments.json.trashinfo").find("Path=" + w),
              std::string::npos);
    EXPECT_FALSE(ws.store->doc(w + "/notes.md"));
    EXPECT_TRUE(ws.store->pinnedPaths().empty());
    EXPECT_TRUE(ws.store->savePending()) << "the record loses the pin";
}
