/*
 * Runs document paths through gitRootFolder() against a small tree of real folders and compares
 * the root each one gives, from a repository above the document to the fallbacks when none is
 * found.
 */
#include "app/workspace/GitRoot.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarlo;

TEST(GitRoot, NearestRepositoryFolder) {
    QTemporaryDir dir;
    std::string r = canonicalPath(dir.path().toStdString());
    createDirectories(r + "/repo/.git");
    createDirectories(r + "/repo/docs/deep");
    createDirectories(r + "/wt/tarlo");
    writeFileAtomically(r + "/wt/.git", "gitdir: elsewhere\n");
    std::string deep = r + "/far";
    // Puts the document's folder 70 levels below far, past the 64 the search covers, so that
    // folder itself is expected back.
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
    // Must exist before the loop: without it the last case would pass even if the search had no
    // limit.
    createDirectories(r + "/far/.git");
    for (const Case& c : cases) EXPECT_EQ(gitRootFolder(c.document), c.root) << c.name;
}
