/*
 * Pins down the rules for workspace paths: containment, skipped folders, document names, and
 * splitting a path into a document reference. Those cases are tables of strings that need no
 * files. Resolving symbolic links is the exception and uses a real directory with a link to it.
 */
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/TarloDocRef.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tarlo;

TEST(WorkspacePaths, Containment) {
    struct Case {
        const char* name;
        const char* path;
        const char* folder;
        bool within;
    } cases[] = {
        {"equal", "/a/b", "/a/b", true},
        {"below", "/a/b/c.md", "/a/b", true},
        {"sibling with the same start", "/a/bc", "/a/b", false},
        {"trailing slash folder", "/a/b/c", "/a/b/", false},
        {"root holds only itself", "/a", "/", false},
        {"case matters", "/A/b", "/a", false},
    };
    // Containment goes by whole path components: "/a/bc" begins with the text "/a/b" but is its
    // sibling. The folder must come without a trailing slash, since "/a/b/" does not even contain
    // "/a/b/c".
    for (const Case& c : cases) EXPECT_EQ(isWithin(c.path, c.folder), c.within) << c.name;
    // Both roots contain the document; the deeper one is chosen whichever is listed first.
    EXPECT_EQ(scanRoot("/w/app/docs/x.md", {"/w", "/w/app"}), "/w/app");
    EXPECT_EQ(scanRoot("/w/app/docs/x.md", {"/w/app", "/w"}), "/w/app");
    // An empty string is the answer when no root contains the path.
    EXPECT_EQ(scanRoot("/other/x.md", {"/w"}), "");
    // "/a/b" and "/a/b/c" are dropped because "/a" covers them, the repeated "/a" is kept once,
    // and "/ab" stays because it merely shares leading text.
    EXPECT_EQ(collapseNestedPaths({"/a/b", "/a", "/a/b/c", "/ab", "/a"}),
              (std::vector<std::string>{"/a", "/ab"}));
}

TEST(WorkspacePaths, SkipAndDocumentNameRules) {
    struct Case {
        const char* path;
        // When set, the last component is exempt, so a hidden file name passes while a hidden or
        // skipped folder above it still counts. Folder names match by exact case: "build" is
        // skipped, "Build" is not.
        bool ignoringLast;
        bool skipped;
    } cases[] = {
        {"/u/p/.notes.md", true, false},      {"/u/p/.notes.md", false, true},
        {"/u/node_modules/x.md", true, true}, {"/u/Build/x.md", true, false},
        {"/u/.config/p/x.md", true, true},    {"/u/build/x.md", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathHasSkippedComponent(c.path, c.ignoringLast), c.skipped) << c.path;
    EXPECT_TRUE(isDocumentFileName("NOTES.MD"));
    EXPECT_TRUE(isDocumentFileName("plan.Tarlo.md"));
    EXPECT_FALSE(isDocumentFileName("notes.markdown"));
}

TEST(WorkspacePaths, CleanDocumentBaseName) {
    struct Case {
        const char* name;
        // A std::string with an explicit length is needed for the NUL case, because a plain C
        // string would end at "a".
        std::string typed;
        const char* clean;
    } cases[] = {
        {"suffix and whitespace", "  Roadmap.tarlo.md\n", "Roadmap"},
        {"suffix test is case-sensitive", "Plan.TARLO.MD", "Plan.TARLO"},
        {"slash and colon", "a/b: c.md", "a-b- c"},
        {"one suffix only", "notes.md.md", "notes.md"},
        {"spaces only", "   ", ""},
        {"control character inside", "Road\tmap", ""},
        {"NUL inside", std::string("a\0b", 3), ""},
        {"unicode kept", "  Café 日本.md ", "Café 日本"},
    };
    // For "a/b: c.md" one suffix is removed, then slash and colon each become a dash, giving "a-b-
    // c". A newline at the end is trimmed, but a control character inside the name empties the
    // whole result.
    for (const Case& c : cases) EXPECT_EQ(cleanDocumentBaseName(c.typed), c.clean) << c.name;
}

TEST(WorkspacePaths, CanonicalPathResolvesTheLongestExistingPrefix) {
    QTemporaryDir dir;
    std::string real = dir.path().toStdString() + "/real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    std::string link = dir.path().toStdString() + "/link";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    std::string base = canonicalPath(dir.path().toStdString());
    EXPECT_EQ(canonicalPath(link), base + "/real");
    // The link resolves to "real", the missing folder cancels out with "..", and the rest, which
    // does not exist either, is kept as written.
    EXPECT_EQ(canonicalPath(link + "/missing/../gone/x.md"), base + "/real/gone/x.md");
    EXPECT_EQ(canonicalPath(link + "/"), base + "/real");
    EXPECT_EQ(canonicalPath("/"), "/");
    EXPECT_EQ(canonicalPath("~"), canonicalPath(qgetenv("HOME").toStdString()));
}

TEST(TarloDocRef, FromPath) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
        DocKind kind;
        // The suffix keeps the spelling found in the path, as ".Md" does; a name without one, such
        // as NOTES, gets ".md". ".TARLO.MD" counts as plain Markdown because the longer suffix
        // must match in case.
        const char* suffix;
    } cases[] = {
        {"/w/docs/Plan.tarlo.md", "/w/docs", "Plan", DocKind::tarlo, ".tarlo.md"},
        {"/w/notes.Md", "/w", "notes", DocKind::markdown, ".Md"},
        {"/w/Plan.TARLO.MD", "/w", "Plan.TARLO", DocKind::markdown, ".MD"},
        {"/w/.tarlo.md", "/w", "", DocKind::tarlo, ".tarlo.md"},
        {"/w/NOTES", "/w", "NOTES", DocKind::markdown, ".md"},
        {"/Top.md", "/", "Top", DocKind::markdown, ".md"},
    };
    for (const Case& c : cases) {
        TarloDocRef ref = TarloDocRef::fromPath(c.path);
        EXPECT_EQ(ref.parentDirPath, c.parent) << c.path;
        EXPECT_EQ(ref.name, c.name) << c.path;
        EXPECT_EQ(ref.kind, c.kind) << c.path;
        EXPECT_EQ(ref.fileSuffix, c.suffix) << c.path;
    }
    EXPECT_NE(TarloDocRef::fromPath("/w/a.tarlo.md"), TarloDocRef::fromPath("/w/a.md"));
    // The two nodes share id and name, so they can differ only in what they hold: a child list or
    // a document.
    TarloTreeNode folder{"/w/a", "a", std::nullopt, std::vector<TarloTreeNode>{}};
    TarloTreeNode doc{"/w/a", "a", TarloDocRef::fromPath("/w/a"), std::nullopt};
    EXPECT_NE(folder, doc);
}
