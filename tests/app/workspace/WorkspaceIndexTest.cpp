/*
 * Checks how a document is tied to a root folder, how documents get readable unique keys, and how
 * they are collected from folders. The root and collection tests create real files in a temporary
 * directory, while the key test works on path lists alone. Expected results are compared in order,
 * so sorting is tested along with the keys.
 */
#include "app/workspace/WorkspaceIndex.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarlo;

namespace {

std::vector<TarloDocRef> refs(std::initializer_list<const char*> paths) {
    std::vector<TarloDocRef> out;
    for (const char* p : paths) out.push_back(TarloDocRef::fromPath(p));
    return out;
}

std::vector<std::string> keys(const DocumentIndex& index) {
    std::vector<std::string> out;
    for (const auto& entry : index) out.push_back(entry.first);
    return out;
}

} // namespace

TEST(WorkspaceIndex, GitRootFolder) {
    QTemporaryDir dir;
    // The temporary directory may be reached through a symbolic link, so the expected roots are
    // built from its resolved path.
    std::string r = canonicalPath(dir.path().toStdString());
    createDirectories(r + "/repo/.git");
    createDirectories(r + "/repo/docs/deep");
    createDirectories(r + "/wt/tarlo");
    writeFileAtomically(r + "/wt/.git", "gitdir: elsewhere\n");
    std::string deep = r + "/far";
    // This puts the document's folder 70 levels below "far", beyond the 64 levels named in the
    // last case, so the .git folder there is not found and the document's own folder is the
    // result.
    for (int i = 0; i < 70; ++i) deep += "/d";
    struct Case {
        const char* name;
        std::string document;
        std::string root;
    } cases[] = {
        {"a .git folder above", r + "/repo/docs/deep/a.tarlo.md", r + "/repo"},
        {"a .git file (worktree) counts too", r + "/wt/tarlo/a.tarlo.md", r + "/wt"},
        {"dot segments are applied first", r + "/repo/docs/../docs/a.md", r + "/repo"},
        {"none: a tarlo folder gives its parent", r + "/none/TARLO/a.tarlo.md", r + "/none"},
        {"none: the document's folder", r + "/none/notes/a.tarlo.md", r + "/none/notes"},
        {"more than 64 levels down: not found", deep + "/a.md", deep},
    };
    // The table holds nothing but strings, so creating this folder after it is early enough: the
    // lookups start in the loop below.
    createDirectories(r + "/far/.git");
    for (const Case& c : cases) EXPECT_EQ(gitRootFolder(c.document), c.root) << c.name;
}

TEST(WorkspaceIndex, KeysAreReadableAndUnique) {
    struct Case {
        const char* name;
        std::vector<std::string> roots;
        // Loose documents lie outside the roots and get their bare file name as key.
        std::vector<TarloDocRef> docs, loose;
        std::vector<std::string> keys;
    } cases[] = {
        {"one root has no label", {"/w"}, refs({"/w/a.tarlo.md", "/w/sub/b.md"}), {}, {"a.tarlo.md", "sub/b.md"}},
        {"two roots of one name", {"/x/docs", "/y/docs"}, refs({"/x/docs/q.md", "/y/docs/p.md"}), {},
         {"docs-2/p.md", "docs/q.md"}},
        {"the deeper root wins", {"/w", "/w/sub"}, refs({"/w/sub/c.md", "/w/a.md"}), {}, {"sub/c.md", "w/a.md"}},
        {"outside every root: left out", {"/w"}, refs({"/wx/a.md"}), {}, {}},
        {"loose files by name, numbered when taken", {"/w"}, refs({"/w/readme.md"}), refs({"/elsewhere/readme.md"}),
         {"readme.md", "readme-2.md"}},
        {"numbers by value", {"/w"}, refs({"/w/a10.md", "/w/a9.md"}), {}, {"a9.md", "a10.md"}},
    };
    // With /x/docs and /y/docs the first root keeps the label "docs" and the second becomes
    // "docs-2"; the index is then sorted by key, not by root order, so "docs-2/p.md" comes first.
    for (const Case& c : cases) EXPECT_EQ(keys(workspaceDocumentIndex(c.roots, c.docs, c.loose)), c.keys) << c.name;
    // The number goes before the whole ".tarlo.md", so the key still ends in the full suffix.
    // Without a recognised suffix it goes at the end, and ".MD" in capitals is not recognised
    // here.
    EXPECT_EQ(numberedDocumentKey("a.tarlo.md", 2), "a-2.tarlo.md");
    EXPECT_EQ(numberedDocumentKey("README", 3), "README-3");
    EXPECT_EQ(numberedDocumentKey("x.MD", 2), "x.MD-2");
}

TEST(WorkspaceIndex, CollectsTheDocumentsOfFolders) {
    QTemporaryDir dir;
    std::string w = canonicalPath(dir.path().toStdString()) + "/w";
    for (const char* f : {"/a.md", "/sub/b.tarlo.md", "/node_modules/c.md"}) {
        createDirectories(parentPath(w + f));
        writeFileAtomically(w + f, "# x\n");
    }
    // The trailing slash must not show up in the collected paths, which are checked below with a
    // single slash.
    DocumentIndex index = collectWorkspaceDocuments({w + "/"});
    EXPECT_EQ(keys(index), (std::vector<std::string>{"a.md", "sub/b.tarlo.md"}));
    EXPECT_EQ(index[1].second.path(), w + "/sub/b.tarlo.md");
}
