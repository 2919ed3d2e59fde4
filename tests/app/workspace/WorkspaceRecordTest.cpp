/*
 * Follows workspaces from their JSON records, through the library that keeps one file for each, to
 * the session that reopens them at the next start. Tests that use the library or session create a
 * TempHome first, because the data folder and settings file are looked up inside it, and prepare
 * settings and files before building the object under test. Results are checked both in memory and
 * through the files or a newly opened settings object.
 */
#include "TempHome.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/TarloProject.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceSession.h"
#include "engine/io/FileIO.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

using namespace tarlo;

TEST(TarloProject, WritesSortedPrettyEscapedRecord) {
    TarloProject p;
    p.id = "6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162";
    p.name = "W";
    p.folders = {"/home/u/w"};
    p.createdAt = Date{757382400};
    // The checks below search the raw text, because the layout itself matters: a space on both
    // sides of the colon, slashes escaped as "\/", and keys in alphabetical order.
    std::string text = encodeProject(p);
    EXPECT_NE(text.find("\"createdAt\" : 757382400,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"\\/home\\/u\\/w\""), std::string::npos) << text;
    // A date that was never set is left out altogether, not written as null.
    EXPECT_EQ(text.find("lastOpenedAt"), std::string::npos);
    EXPECT_LT(text.find("\"folders\""), text.find("\"id\""));
    EXPECT_LT(text.find("\"showMarkdown\""), text.find("\"showTarlo\""));

    // The record is encoded with a lower-case id, then p gets the upper-case spelling back, so the
    // comparison passes only if the case of the id makes no difference after a round trip.
    p.id = "6a1f0c2e-8b4d-4e7a-9c35-1d2e3f405162";
    p.lastOpenedAt = Date{757382400.123456789};
    std::string mixedCase = encodeProject(p);
    p.id = "6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162";
    EXPECT_EQ(decodeProject(mixedCase), p) << "dates keep full precision, ids read in either case";
}

TEST(TarloProject, ReadsTolerantly) {
    // The fields are wrong in different ways: name and showTarlo have the wrong type and fall back
    // to their defaults, while the number 3 in folders also costs the good entry "/a".
    auto p = decodeProject(R"({"name":5,"showTarlo":"no","schemaVersion":2,"extra":1,"folders":["/a",3]})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Untitled");
    EXPECT_TRUE(p->showTarlo);
    // A newer version number is kept as read, not reset to the current default.
    EXPECT_EQ(p->schemaVersion, 2);
    EXPECT_TRUE(p->folders.empty()) << "one bad element empties the list";
    EXPECT_FALSE(p->lastOpenedAt);
    // Unknown keys do not survive a read followed by a write.
    EXPECT_EQ(encodeProject(*p).find("extra"), std::string::npos);
    // A record without an id gets a fresh one on each decode, so reading the same text twice gives
    // two different workspaces.
    EXPECT_NE(decodeProject("{}")->id, decodeProject("{}")->id);
    // The top level must be an object: a valid JSON array is refused just as broken JSON is.
    EXPECT_FALSE(decodeProject("[]"));
    EXPECT_FALSE(decodeProject("{"));
}

// New workspaces list plain Markdown files; a stored record keeps the choice it was saved with.
TEST(TarloProject, ListsMarkdownByDefaultButKeepsAStoredChoice) {
    EXPECT_TRUE(TarloProject::make("New", {"/w"}).showMarkdown);
    EXPECT_FALSE(decodeProject(R"({"name":"Old","showMarkdown":false})")->showMarkdown);
    EXPECT_TRUE(decodeProject(R"({"name":"Old","showMarkdown":true})")->showMarkdown);
}

// The shown document is written only when there is one, and read back; a value of another type
// reads as none.
TEST(TarloProject, KeepsTheShownDocumentWhenThereIsOne) {
    TarloProject p;
    p.id = "6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162";
    EXPECT_EQ(encodeProject(p).find("shownPath"), std::string::npos);
    p.shownPath = "/home/u/w/plan.tarlo.md";
    std::string text = encodeProject(p);
    EXPECT_NE(text.find("\"shownPath\" : \"\\/home\\/u\\/w\\/plan.tarlo.md\""), std::string::npos) << text;
    EXPECT_EQ(decodeProject(text), p);
    // The wrong type costs this one field; the record itself still decodes, or reading the field
    // would fail.
    EXPECT_FALSE(decodeProject(R"({"shownPath":3})")->shownPath);
}

TEST(TarloProject, HasDefaultName) {
    struct Case {
        const char* name;
        // True when the name is exactly "New Workspace", or that plus one space and an integer.
        // The integer may have a single sign, so "-1" counts and "+-3" does not, and it must fit
        // the integer type, which twenty nines do not. A second space or trailing letters also
        // rule it out.
        bool isDefault;
    } cases[] = {
        {"New Workspace", true},
        {"New Workspace 2", true},
        {"New Workspace -1", true},
        {"New Workspace +7", true},
        {"New Workspace ", false},
        {"New Workspace  2", false},
        {"New Workspace 2a", false},
        {"New WorkspaceX", false},
        {"new workspace", false},
        {"My New Workspace", false},
        {"New Workspace 99999999999999999999", false},
        {"New Workspace +-3", false},
    };
    for (const Case& c : cases) {
        TarloProject p;
        p.name = c.name;
        EXPECT_EQ(p.hasDefaultName(), c.isDefault) << c.name;
    }
}

TEST(ProjectLibrary, RecordsLiveUnderXdgDataHome) {
    TempHome home;
    QSettings settings = home.settings();
    // This old setting is what triggers the migration; with no old settings an empty library would
    // stay empty.
    settings.setValue("tarlo.scanRootsCustomized", true);
    ProjectLibrary library(settings);
    EXPECT_EQ(library.directory(), home.path("/data/tarlo/Projects"));
    ASSERT_EQ(library.projects().size(), 1u) << "an empty library migrates to Default";
    const TarloProject& def = library.projects()[0];
    EXPECT_EQ(def.name, "Default");
    EXPECT_TRUE(def.folders.empty());
    // The migrated workspace must also exist as a file, or it would be lost at the next start.
    EXPECT_TRUE(fileExists(library.directory() + "/" + def.fileName()));
}

// What earlier versions kept under "app.tarlo" and "tarlo/tarlo" comes under "tarlo" once;
// a file already there is never overwritten, and the old folder keeps what could not move.
TEST(AppData, OldFoldersMoveUnderOneName) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before; // path under the data home, text
        // These files must exist afterwards with exactly this text, including any that had to stay
        // in the old folder.
        std::vector<std::pair<std::string, std::string>> after;
        // Paths that must no longer exist. The merge case leaves this empty because app.tarlo
        // still holds the record that was refused.
        std::vector<std::string> gone;
    } cases[] = {
        {"workspaces and caches",
         {{"app.tarlo/Projects/A.tarloproject.json", "a"}, {"app.tarlo/cache-A.json", "c"}},
         {{"tarlo/Projects/A.tarloproject.json", "a"}, {"tarlo/cache-A.json", "c"}},
         {"app.tarlo"}},
        {"recovered copies",
         {{"tarlo/tarlo/Recovered/plan – 1.md", "kept"}},
         {{"tarlo/Recovered/plan – 1.md", "kept"}},
         {"tarlo/tarlo"}},
        {"merged with what is there, nothing overwritten",
         {{"app.tarlo/Projects/A.tarloproject.json", "old"},
          {"app.tarlo/Projects/B.tarloproject.json", "b"},
          {"tarlo/Projects/A.tarloproject.json", "new"}},
         {{"tarlo/Projects/A.tarloproject.json", "new"},
          {"tarlo/Projects/B.tarloproject.json", "b"},
          {"app.tarlo/Projects/A.tarloproject.json", "old"}},
         {}},
        {"nothing old",
         {{"tarlo/Projects/A.tarloproject.json", "a"}},
         {{"tarlo/Projects/A.tarloproject.json", "a"}},
         {"app.tarlo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, so files from one case cannot be merged into the next.
        TempHome home;
        for (const auto& [path, text] : c.before) {
            createDirectories(std::filesystem::path(home.path("/data/" + path)).parent_path().string());
            writeFileAtomically(home.path("/data/" + path), text);
        }
        // In the merge case A exists on both sides, so the new text stays and the old file remains
        // where it was, while B has no counterpart and moves.
        moveOldAppData();
        EXPECT_EQ(appDataFolder(), home.path("/data/tarlo"));
        for (const auto& [path, text] : c.after)
            EXPECT_EQ(readFile(home.path("/data/" + path)), text) << path;
        for (const std::string& path : c.gone)
            EXPECT_FALSE(std::filesystem::exists(home.path("/data/" + path))) << path;
    }
}

// A first start makes no workspace; only the settings an earlier version wrote become "Default".
TEST(ProjectLibrary, MigratesOnlyRealOldSettings) {
    const struct {
        const char* name;
        const char* key;
        QVariant value;
        // {{}} means one workspace without folders, while {} means no workspace at all.
        std::vector<std::vector<std::string>> workspaces; // the folders of each
    } cases[] = {
        {"no old settings", nullptr, {}, {}},
        {"old folders", "tarlo.scanRoots", QStringList{"/srv/a", "/srv/b"}, {{"/srv/a", "/srv/b"}}},
        {"old folders, customised to none", "tarlo.scanRootsCustomized", true, {{}}},
        {"an unrelated setting", "appearance", "dark", {}},
    };
    for (const auto& c : cases) {
        TempHome home;
        createDirectories(home.path("/code")); // a usual code folder must not become a workspace unasked
        QSettings settings = home.settings();
        // Has to happen before the library is built, which is when old settings are looked at. A
        // null key stands for a first start with nothing stored.
        if (c.key) settings.setValue(c.key, c.value);
        ProjectLibrary library(settings);
        std::vector<std::vector<std::string>> folders;
        for (const TarloProject& p : library.projects()) {
            EXPECT_EQ(p.name, "Default") << c.name;
            folders.push_back(p.folders);
        }
        EXPECT_EQ(folders, c.workspaces) << c.name;
    }
}

TEST(ProjectLibrary, LoadsOnlyRecordFilesNewestFirst) {
    TempHome home;
    std::string dir = home.path("/data/tarlo/Projects");
    createDirectories(dir);
    auto record = [](const char* name, double created) {
        TarloProject p = TarloProject::make(name, {});
        p.createdAt = Date{created};
        // With no opening date, the creation date alone can decide the order of the loaded
        // records.
        p.lastOpenedAt.reset();
        return p;
    };
    TarloProject old = record("old", 100), recent = record("recent", 300);
    writeFileAtomically(dir + "/" + old.fileName(), encodeProject(old));
    writeFileAtomically(dir + "/" + recent.fileName(), encodeProject(recent));
    // These hold valid records under names that do not end exactly in ".tarloproject.json". Their
    // date of 500 is newer than the others, so one loaded by mistake would come first in the list.
    for (const char* other : {"x.tarloproject.JSON", "x.tarloproject.json.bak", "x.json"})
        writeFileAtomically(dir + "/" + other, encodeProject(record(other, 500)));
    // The name is right but the content is not an object; the file is passed over and the good
    // records still load.
    writeFileAtomically(dir + "/broken.tarloproject.json", "[]");
    QSettings settings = home.settings();
    ProjectLibrary library(settings);
    ASSERT_EQ(library.projects().size(), 2u);
    EXPECT_EQ(library.projects()[0].name, "recent");
    EXPECT_EQ(library.projects()[1].name, "old");

    // "old" is taken, so the first free number, 2, is added.
    TarloProject added = library.createProject(library.uniqueProjectName("old"), {});
    EXPECT_EQ(added.name, "old 2");
    // Opening makes "old" the most recently used, yet the list in memory is not sorted again: it
    // stays at index 1, so positions held by a caller remain valid across a save.
    library.markOpened(old.id);
    EXPECT_EQ(library.projects()[1].id, old.id) << "saving keeps the place";
    EXPECT_EQ(library.projects()[2].id, added.id) << "a new id is appended";
    // Removal must reach the disk too, or the record would be loaded again at the next start.
    library.remove(old.id);
    EXPECT_FALSE(library.project(old.id));
    EXPECT_FALSE(fileExists(dir + "/" + old.fileName()));
}

TEST(ProjectLibrary, FindsTheMostRecentWorkspaceContainingAPath) {
    TempHome home;
    QSettings settings = home.settings();
    // The library then begins with a Default workspace, which has no folders and so can contain
    // none of the paths below.
    settings.setValue("tarlo.scanRootsCustomized", true);
    ProjectLibrary library(settings);
    createDirectories(home.path("/w/app"));
    createDirectories(home.path("/wx"));
    TarloProject outer = library.createProject("outer", {home.path("/w")});
    TarloProject inner = library.createProject("inner", {home.path("/w/app")});
    // Both workspaces contain the document, and the one opened last wins, not the deeper one:
    // first outer, then inner once it is marked in turn.
    library.markOpened(outer.id);
    EXPECT_EQ(library.projectContaining(home.path("/w/app/a.md"))->id, outer.id);
    library.markOpened(inner.id);
    EXPECT_EQ(library.projectContaining(home.path("/w/app/a.md"))->id, inner.id);
    // A folder contains itself, and /w lies outside /w/app, so outer is found although inner was
    // opened later.
    EXPECT_EQ(library.projectContaining(home.path("/w"))->id, outer.id);
    EXPECT_FALSE(library.projectContaining(home.path("/wx/a.md")));
    // Numbering starts at 2 and takes the first free number, so with the plain name and 2 in use
    // it gives 3. A free plain name is used as it is, and names differing in case do not clash.
    EXPECT_EQ(uniqueName("New Workspace", {"New Workspace", "New Workspace 2"}), "New Workspace 3");
    EXPECT_EQ(uniqueName("New Workspace", {"New Workspace 2"}), "New Workspace");
    EXPECT_EQ(uniqueName("New Workspace", {"new workspace"}), "New Workspace");
}

TEST(WorkspaceSession, RestoresSavedWorkspacesThatStillExistOnce) {
    TempHome home;
    TarloProject a = TarloProject::make("A", {}), b = TarloProject::make("B", {});
    // Only the id is kept; the project is not passed to the session below, just like a workspace
    // deleted since the list was saved.
    std::string deleted = TarloProject::make("C", {}).id;
    {
        // The block ends this object's life, and its destructor writes the pending change to the
        // file before the settings are opened again.
        QSettings settings = home.settings();
        settings.setValue("tarlo.openWorkspaces",
                          QStringList{QString::fromStdString(b.id), "junk", QString::fromStdString(a.id),
                                      QString::fromStdString(deleted)});
    }
    QSettings settings = home.settings();
    WorkspaceSession session(settings);
    // The result follows the saved list, b before a, not the order of the projects passed in.
    // "junk" and the deleted id match no project and drop out.
    EXPECT_EQ(session.idsToRestore({a, b}), (std::vector<std::string>{b.id, a.id}));
    EXPECT_TRUE(session.idsToRestore({a, b}).empty()) << "at most once per process";

    // The process dies within 10 s: the flag is on disk, so the next start restores nothing.
    QSettings next = home.settings();
    EXPECT_TRUE(next.value("tarlo.restoreUnsettled").toBool());
    // A second session object plays the next start. It finds the flag, restores nothing and
    // removes the flag, so one bad run does not block later starts.
    WorkspaceSession restarted(next);
    EXPECT_TRUE(restarted.idsToRestore({a, b}).empty());
    EXPECT_FALSE(home.settings().contains("tarlo.restoreUnsettled"));
}

TEST(WorkspaceSession, OpenListIsWrittenThroughOnEveryChange) {
    TempHome home;
    QSettings settings = home.settings();
    WorkspaceSession session(settings);
    session.registerWorkspace("A");
    session.registerWorkspace("B");
    // Registering A again neither adds a second entry nor moves it behind B.
    session.registerWorkspace("A");
    EXPECT_EQ(home.settings().value("tarlo.openWorkspaces").toStringList(), (QStringList{"A", "B"}));
    session.unregisterWorkspace("A");
    // No restore has run in this test, so the flag is set by hand to give markTerminating()
    // something to clear.
    home.settings().setValue("tarlo.restoreUnsettled", true);
    session.markTerminating();
    EXPECT_TRUE(session.isTerminating());
    // Quitting leaves B in the list, since the workspaces open at that moment are the ones to
    // reopen next time.
    EXPECT_EQ(home.settings().value("tarlo.openWorkspaces").toStringList(), (QStringList{"B"}));
    EXPECT_FALSE(home.settings().contains("tarlo.restoreUnsettled")) << "a normal quit clears the guard";
}
