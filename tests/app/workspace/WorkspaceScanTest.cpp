/*
 * Checks workspace scanning against a real temporary folder tree, then the JSON cache that stores
 * the resulting list of paths. The first test carries one list along the whole way: scan, compare,
 * write to the cache, read back, and write again to prove that an equal list leaves the file
 * untouched. The second feeds the cache reader broken input and checks how a list is normalised.
 * List comparisons go through scannedPaths, so they see paths and their order and no other field.
 */
#include "app/workspace/WorkspaceScan.h"
#include "engine/io/FileIO.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;

namespace {

void touchFile(const std::string& path) {
    createDirectories(path.substr(0, path.rfind('/')));
    writeFileAtomically(path, "# x\n");
}

std::vector<std::string> scannedPaths(const std::vector<TarloDocRef>& docs) {
    std::vector<std::string> out;
    for (const TarloDocRef& d : docs) out.push_back(d.path);
    return out;
}

} // namespace

// The result is one list in byte order: '.' < '1' < 'B' < 'a'. Build lies under w and is also a
// root itself, yet e.md appears once, and the missing root gone adds nothing.
TEST(WorkspaceScan, FindsDocumentsSkipsFoldersAndNeverFollowsLinks) {
    QTemporaryDir dir;
    std::string w = dir.path().toStdString() + "/w";
    std::string ten = w + "/1/2/3/4/5/6/7/8/9/10";
    for (std::string f : {"/a.md", "/.notes.md", "/Build/e.md", "/build/f.md", "/node_modules/x.md",
                          "/.git/b.md", "/Pods/d.md", "/notes.md/inner.MD"})
        touchFile(w + f);
    touchFile(ten + "/x.md");
    // By default the scan reads ten folders below the root, so x.md is found and this file is not.
    touchFile(ten + "/11/y.md");
    ASSERT_EQ(::symlink("/etc/hostname", (w + "/link.md").c_str()), 0);
    // Following this link would list the same documents again under w/loop.
    ASSERT_EQ(::symlink(w.c_str(), (w + "/loop").c_str()), 0);

    std::vector<TarloDocRef> docs =
        collectWorkspaceDocuments({w, w + "/Build", dir.path().toStdString() + "/gone"});
    EXPECT_EQ(scannedPaths(docs),
              (std::vector<std::string>{w + "/.notes.md", ten + "/x.md", w + "/Build/e.md", w + "/a.md",
                                        w + "/link.md", w + "/notes.md/inner.MD"}));
    EXPECT_EQ(scannedPaths(collectWorkspaceDocuments({w}, 0)),
              (std::vector<std::string>{w + "/.notes.md", w + "/a.md", w + "/link.md"}));

    std::string cache = dir.path().toStdString() + "/data/cache-X.json";
    writeScanCache(cache, docs);
    std::string expected = "[";
    for (const TarloDocRef& d : docs) {
        std::string escaped;
        // The cache stores a slash as \/ and the expected text has to match it.
        for (char c : d.path) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
        expected += (expected.size() > 1 ? ",\"" : "\"") + escaped + "\"";
    }
    EXPECT_EQ(readFile(cache), expected + "]");
    EXPECT_EQ(scannedPaths(readScanCache(cache)), scannedPaths(docs));

    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(cache.c_str(), &before), 0);
    ::usleep(20'000);
    // After the pause a rewrite would get a different timestamp, and a replacement by rename a
    // different inode.
    writeScanCache(cache, collectWorkspaceDocuments({w, w + "/Build"}));
    ASSERT_EQ(::stat(cache.c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << "an unchanged list leaves the cache alone";
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(WorkspaceScan, MalformedCacheReadsEmptyAndNormalisingKeepsTheLast) {
    QTemporaryDir dir;
    std::string cache = dir.path().toStdString() + "/cache.json";
    // One element that is not a string rejects the whole array; "a" is not kept.
    for (const char* text : {"{}", "3", "[\"a\",1]", "[", ""}) {
        writeFileAtomically(cache, text);
        EXPECT_TRUE(readScanCache(cache).empty()) << text;
    }
    EXPECT_TRUE(readScanCache(dir.path().toStdString() + "/missing.json").empty());
    auto docs = normalizedDocs({TarloDocRef::fromPath("/w/b.md"), TarloDocRef::fromPath("/w/a.md"),
                                TarloDocRef::fromPath("/w/b.md")});
    EXPECT_EQ(scannedPaths(docs), (std::vector<std::string>{"/w/a.md", "/w/b.md"}));
}
