/*
 * Checks the folder tree built from flat document paths by rendering each tree as one line of text
 * and comparing it with an expected string. A table supplies documents, root and expected text,
 * and one loop builds, renders and compares them. Further tests cover the filter for visible
 * documents and the comparison of names by case and number.
 */
#include "app/workspace/TreeBuilder.h"
#include "app/workspace/LocalizedCompare.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace tarlo;

namespace {

std::vector<TarloDocRef> refs(std::initializer_list<const char*> paths) {
    std::vector<TarloDocRef> out;
    for (const char* p : paths) out.push_back(TarloDocRef::fromPath(p));
    return out;
}

// "name" for a document, "name/{...}" for a folder, "name#id" when the id matters.
std::string shape(const std::vector<TarloTreeNode>& nodes, bool ids = false) {
    // Works depth first: a folder a holding x, followed by a document b, renders as "a/{x} b".
    std::string out;
    for (const TarloTreeNode& n : nodes) {
        if (!out.empty()) out += ' ';
        out += n.name;
        if (ids) out += "#" + n.id;
        // Tests whether a child list exists, not whether it has entries, so an empty folder prints
        // "/{}" and stays distinct from a document.
        if (n.children) out += "/{" + shape(*n.children, ids) + "}";
    }
    return out;
}

} // namespace

TEST(TreeBuilder, BuildsSortedTrees) {
    struct Case {
        const char* name;
        std::vector<TarloDocRef> docs;
        std::string root;
        // Ids show which path a node stands for when its name cannot: the merged "docs" of
        // /w/docs/docs/a.md carries the inner path /w/docs/docs.
        bool ids;
        std::string expected;
    } cases[] = {
        {"folders first, each sorted by name", refs({"/w/b.md", "/w/a/x.md", "/w/A2/y.md", "/w/a/sub/z.md"}),
         "/w", true, "a#/w/a/{sub#/w/a/sub/{z#/w/a/sub/z.md} x#/w/a/x.md} A2#/w/A2/{y#/w/A2/y.md} b#/w/b.md"},
        {"digit runs by value", refs({"/w/chapter 10/a.md", "/w/chapter 2/b.md"}), "/w", false,
         "chapter 2/{b} chapter 10/{a}"},
        {"tarlo folders make no level but stay in ids",
         refs({"/w/tarlo/p.tarlo.md", "/w/docs/tarlo/q.tarlo.md", "/w/docs/Tarlo/sub/r.md"}), "/w", true,
         "docs#/w/docs/{sub#/w/docs/Tarlo/sub/{r#/w/docs/Tarlo/sub/r.md} q#/w/docs/tarlo/q.tarlo.md} "
         "p#/w/tarlo/p.tarlo.md"},
        {"twins of one name show their file names", refs({"/w/a.tarlo.md", "/w/a.md", "/w/b.md"}), "/w", true,
         "a.md#/w/a.md a.tarlo.md#/w/a.tarlo.md b#/w/b.md"},
        {"same-named chain merges", refs({"/w/docs/docs/a.md", "/w/x.md"}), "/w", true,
         "docs#/w/docs/docs/{a#/w/docs/docs/a.md} x#/w/x.md"},
        {"merging ignores case, keeps the outer name", refs({"/w/Docs/docs/docs/a.md", "/w/x.md"}), "/w",
         true, "Docs#/w/Docs/docs/docs/{a#/w/Docs/docs/docs/a.md} x#/w/x.md"},
        {"a folder with a second child keeps both levels",
         refs({"/w/docs/docs/a.md", "/w/docs/b.md", "/w/x.md"}), "/w", false, "docs/{docs/{a} b} x"},
        {"a lone folder named like the root opens up", refs({"/w/proj/Proj/a.md", "/w/proj/Proj/s/b.md"}),
         "/w/proj", false, "s/{b} a"},
        {"a sibling stops the root collapse", refs({"/w/proj/Proj/a.md", "/w/proj/top.md"}), "/w/proj", false,
         "Proj/{a} top"},
        {"documents not below the root are skipped", refs({"/w", "/v/a.md", "/wx/a.md", "/w/in.md"}), "/w",
         false, "in"},
    };
    for (const Case& c : cases) {
        std::string root(c.root);
        // The root's own name is the text after its last slash, so "/w/proj" gives "proj". The
        // collapse cases depend on it: a lone child folder "Proj" matches that name despite its
        // case and disappears from the tree.
        EXPECT_EQ(shape(buildRootTree(c.docs, root, root.substr(root.rfind('/') + 1)), c.ids), c.expected)
            << c.name;
    }
}

TEST(TreeBuilder, HiddenDocumentsStillMakeTheirFolders) {
    // The set holds views, not copies, so the text must outlive it; string literals do.
    std::unordered_set<std::string_view> visible{"/w/a/x.md"};
    auto nodes = buildRootTree(refs({"/w/a/x.md", "/w/b/y.md"}), "/w", "w", &visible);
    EXPECT_EQ(shape(nodes), "a/{x} b/{}");
    ASSERT_TRUE(nodes[1].children.has_value()) << "an empty folder has an empty list, not none";
    // A pointer to an empty set hides the document, whereas leaving the argument out, as the table
    // above does, applies no filter.
    std::unordered_set<std::string_view> none;
    EXPECT_EQ(shape(buildRootTree(refs({"/w/a/x.md"}), "/w", "w", &none)), "a/{}");
}

TEST(LocalizedCompare, CaseInsensitiveWithNumbersByValue) {
    // By value 9 comes before 10, although a plain character comparison would put "a10" first.
    EXPECT_LT(localizedStandardCompare("a9.md", "a10.md"), 0);
    EXPECT_LT(localizedStandardCompare("apple", "Banana"), 0);
    EXPECT_LT(localizedStandardCompare("Apple", "banana"), 0);
    // Zero means equal apart from case here, not identical strings.
    EXPECT_EQ(localizedStandardCompare("README", "readme"), 0);
}
