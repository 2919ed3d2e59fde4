// The keys a workspace's documents are published under: one per document, readable, unique, in
// the order people sort names.
#include "app/publish/PublishDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarlo {
namespace {

// Builds document references from plain paths in the order given, so a case can list them
// unsorted.
std::vector<TarloDocRef> refs(const std::vector<std::string>& paths) {
    std::vector<TarloDocRef> out;
    for (const std::string& p : paths) out.push_back(TarloDocRef::fromPath(p));
    return out;
}

TEST(PublishDocumentIndex, KeysFollowTheRootsThatHoldEachDocument) {
    struct Case {
        const char* name;
        std::vector<std::string> roots, docs, loose;
        // Compared as a sequence, so a right set of keys in the wrong order fails too.
        std::vector<std::pair<std::string, std::string>> index; // key, path
    };
    // With one root a key is the path below it. With several, each key starts with its root's
    // name: given /w and /w/sub, /w/a.md becomes w/a.md, while /w/sub/c.md belongs to the deeper
    // root and becomes sub/c.md rather than w/sub/c.md.
    const Case cases[] = {
        {"one root: no label",
         {"/w"},
         {"/w/sub/b.md", "/w/a.tarlo.md"},
         {},
         {{"a.tarlo.md", "/w/a.tarlo.md"}, {"sub/b.md", "/w/sub/b.md"}}},
        {"roots of one name: the later ones are numbered (a hyphen sorts before a slash)",
         {"/x/docs", "/y/docs", "/z/docs"},
         {"/y/docs/p.md", "/x/docs/p.md", "/z/docs/q.md"},
         {},
         {{"docs-2/p.md", "/y/docs/p.md"}, {"docs-3/q.md", "/z/docs/q.md"}, {"docs/p.md", "/x/docs/p.md"}}},
        {"nested roots: the deeper one holds its documents, under its own name",
         {"/w", "/w/sub"},
         {"/w/sub/c.md", "/w/a.md"},
         {},
         {{"sub/c.md", "/w/sub/c.md"}, {"w/a.md", "/w/a.md"}}},
        {"a root is a folder, not a prefix of names; a document below no root is left out",
         {"/a/b"},
         {"/a/bc/x.md", "/a/b/x.md"},
         {},
         {{"x.md", "/a/b/x.md"}}},
        {"a loose file takes its name alone and is numbered after the workspace's own",
         {"/w"},
         {"/w/readme.md"},
         {"/elsewhere/readme.md", "/other/z.md"},
         {{"readme.md", "/w/readme.md"}, {"readme-2.md", "/elsewhere/readme.md"}, {"z.md", "/other/z.md"}}},
        {"numbers by value, letters without case; a name without suffix numbered at its end",
         {"/w"},
         {"/w/a10.md", "/w/B.md", "/w/a9.md"},
         {"/l/README", "/m/README"},
         {{"a9.md", "/w/a9.md"},
          {"a10.md", "/w/a10.md"},
          {"B.md", "/w/B.md"},
          {"README", "/l/README"},
          {"README-2", "/m/README"}}},
    };
    // The loose files go in as a separate list because they are placed after the workspace's own
    // documents and give way when a name is taken.
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const IndexedDoc& d : publishDocumentIndex(c.roots, refs(c.docs), refs(c.loose)))
            got.emplace_back(d.key, d.doc.path);
        EXPECT_EQ(got, c.index) << c.name;
    }
}

TEST(PublishDocumentIndex, NumberedKeysKeepTheirSuffix) {
    // ".tarlo.md" counts as one suffix, so the number goes before all of it and not between its
    // two parts.
    EXPECT_EQ(numberedDocumentKey("a.tarlo.md", 2), "a-2.tarlo.md");
    // Only the file name changes; the folder in front stays.
    EXPECT_EQ(numberedDocumentKey("dir/a.md", 3), "dir/a-3.md");
    // The suffix is matched by exact case. ".MD" is therefore part of the name, and the number
    // goes at the very end.
    EXPECT_EQ(numberedDocumentKey("a.MD", 2), "a.MD-2");
}

} // namespace
} // namespace tarlo
