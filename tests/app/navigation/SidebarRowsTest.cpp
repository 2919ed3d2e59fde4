/*
 * Checks the sidebar's row list as plain data, with no widget. Hand-built trees go through build,
 * which filters the loose files, offers the pinned nodes through a callback and calls
 * buildSidebarRows with the cache held in Built, so several calls on one Built show when rows are
 * rebuilt and when they are reused. Rebuilds are counted from the "sidebarRows" signpost, not
 * asked of the cache. The last test skips build and calls filterRootGroups and localizedContains
 * directly.
 */
#include "app/navigation/SidebarRows.h"
#include "app/devtools/PerfLog.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarlo;

namespace {

// The path doubles as the node's id, which row ids repeat after "main:" or "pinned:". The missing
// children value, not an empty list, makes this a document.
TarloTreeNode docNode(const std::string& path) {
    TarloDocRef d = TarloDocRef::fromPath(path);
    return TarloTreeNode{path, d.name, d, std::nullopt};
}

// The name is what follows the last slash, "specs" for "/w/n/specs". An empty children list still
// counts as a value, so an empty folder stays a folder.
TarloTreeNode folderNode(const std::string& path, std::vector<TarloTreeNode> children) {
    return TarloTreeNode{path, path.substr(path.find_last_of('/') + 1), std::nullopt, std::move(children)};
}

// Group /w/n: specs/api.tarlo.md and readme.md.
std::vector<RootGroup> sampleGroups() {
    return {RootGroup{
        "/w/n",
        "n",
        {folderNode("/w/n/specs", {docNode("/w/n/specs/api.tarlo.md")}), docNode("/w/n/readme.md")}}};
}

// The cache lives as long as this object, so a second build on it can be served from the cache.
// rebuilds is a running total that build never resets.
struct Built {
    SidebarRowsCache cache;
    std::vector<SidebarRow> rows;
    int rebuilds = 0;
};

// The rows the sidebar shows for these inputs, pruned as the view prunes them.
void build(Built& b, const std::vector<RootGroup>& all, const std::set<std::string>& pins,
           const std::set<std::string>& collapsed, const std::string& search,
           const std::vector<TarloDocRef>& loose = {}, int64_t revision = 1) {
    std::string filter = sidebarFilterText(search);
    std::vector<RootGroup> shown = filter.empty() ? all : filterRootGroups(all, filter);
    std::vector<TarloDocRef> kept;
    for (const TarloDocRef& d : loose)
        if (localizedContains(d.name, filter)) kept.push_back(d);
    // Pinned nodes as the store finds them: documents by path, folders in the shown trees.
    auto pinned = [&] {
        // A pin ending in ".md" becomes a node whether or not a tree holds it. Any other pin is
        // looked up among the groups' top-level nodes; one found nowhere adds nothing.
        std::vector<TarloTreeNode> nodes;
        for (const std::string& p : pins) {
            if (p.ends_with(".md"))
                nodes.push_back(docNode(p));
            else
                for (const RootGroup& g : shown)
                    for (const TarloTreeNode& n : g.nodes)
                        if (n.id == p) nodes.push_back(n);
        }
        return filteredPinnedNodes(nodes, filter);
    };
    // Counts only begin events, so a signpost that reports both its begin and its end adds one.
    PerfLog::ScopedSink perfSink([&](const char* name, uint64_t, bool begin) {
        if (begin && std::strcmp(name, "sidebarRows") == 0) ++b.rebuilds;
    });
    // The builder gets the whole trees and prunes them itself.
    b.rows = buildSidebarRows(all, pins, filter.empty() ? collapsed : std::set<std::string>{}, revision,
                              kPinnedKey, filter, pinned, b.cache, kept);
    PerfLog::setSink(nullptr);
}

// Turns a null path into nullopt, which keeps "no folder" distinct from an empty path in
// comparisons.
std::optional<std::string> text(const SharedPath& path) {
    return path ? std::optional<std::string>(*path) : std::nullopt;
}

struct ExpectedRow {
    std::string id;
    int depth;
    std::optional<std::string> dropDir;
};

void expectRows(const std::vector<SidebarRow>& rows, const std::vector<ExpectedRow>& expected) {
    // Stops this helper before the loop could index past the shorter list; the calling test goes
    // on.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id) << "row " << i;
        EXPECT_EQ(rows[i].depth, expected[i].depth) << rows[i].id;
        EXPECT_EQ(text(rows[i].dropDir), expected[i].dropDir) << rows[i].id;
    }
}

} // namespace

TEST(SidebarRows, PinnedTreeAndLooseSectionsAndAFilterThatKeepsDropFolders) {
    std::vector<TarloDocRef> loose{TarloDocRef::fromPath("/tmp/x.md")};
    Built b;
    build(b, sampleGroups(), {"/w/n/specs/api.tarlo.md"}, {}, "", loose);
    std::vector<ExpectedRow> all{{"pinned", 0, std::nullopt},
                                 {"pinned:/w/n/specs/api.tarlo.md", 1, std::nullopt},
                                 {"root:/w/n", 0, "/w/n"},
                                 {"main:/w/n/specs", 1, "/w/n/specs"},
                                 {"main:/w/n/specs/api.tarlo.md", 2, "/w/n/specs"},
                                 {"main:/w/n/readme.md", 1, "/w/n"},
                                 {"loose:/tmp/x.md", 0, std::nullopt}};
    expectRows(b.rows, all);
    EXPECT_EQ(text(b.rows[2].sectionID), "/w/n");
    EXPECT_EQ(b.rows[4].path(), "/w/n/specs/api.tarlo.md");
    EXPECT_EQ(text(b.rows[1].sectionID), std::nullopt) << "pinned rows belong to no section";
    EXPECT_EQ(b.rebuilds, 1);

    // The filter prunes readme.md and the loose file; the header's drop folder still comes from
    // the whole tree, never "/w/n/tarlo".
    build(b, sampleGroups(), {"/w/n/specs/api.tarlo.md"}, {}, "api", loose);
    // The five rows left must have the same depths and drop folders as without a filter, so the
    // expected list is the first five entries of the old one.
    expectRows(b.rows, {all.begin(), all.begin() + 5});
    EXPECT_EQ(b.rebuilds, 2);

    build(b, sampleGroups(), {"/w/n/specs/api.tarlo.md"}, {}, "  api\t", loose);
    EXPECT_EQ(b.rebuilds, 2) << "an unchanged key is served from the cache without a signpost";
    build(b, sampleGroups(), {}, {}, "api", loose);
    EXPECT_EQ(b.rebuilds, 3) << "unpinning changes the key";
}

TEST(SidebarRows, CollapseSetHidesDescendantsUntilAFilterExpandsEverything) {
    struct Case {
        const char* name;
        // Holds the paths of collapsed roots and folders. The pinned section has no path and goes
        // by ":pinned:", although its row id is "pinned".
        std::set<std::string> collapsed;
        std::string filter;
        std::vector<std::string> ids;
    } cases[] = {
        {"collapsed root", {"/w/n"}, "", {"root:/w/n"}},
        {"collapsed folder", {"/w/n/specs"}, "", {"root:/w/n", "main:/w/n/specs", "main:/w/n/readme.md"}},
        {"collapsed pinned section",
         {":pinned:"},
         "",
         {"pinned", "root:/w/n", "main:/w/n/specs", "main:/w/n/specs/api.tarlo.md", "main:/w/n/readme.md"}},
        {"filter ignores collapse", {"/w/n", "/w/n/specs"}, "READ", {"root:/w/n", "main:/w/n/readme.md"}},
        {"nothing matches", {}, "zzz", {}},
    };
    for (const Case& c : cases) {
        // A fresh cache for each case, so none can pass on rows left by the one before.
        Built b;
        std::set<std::string> pins;
        if (std::string(c.name) == "collapsed pinned section") pins = {"/w/n/readme.md"};
        // With a filter set, build hands over an empty collapsed set. "READ" therefore reaches
        // readme.md although both /w/n and its specs folder are listed as collapsed.
        build(b, sampleGroups(), pins, c.collapsed, c.filter);
        std::vector<std::string> ids;
        for (const SidebarRow& r : b.rows) ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(SidebarRows, EmptyRowsAndDropFoldersOfTarloSubfolders) {
    // A root with no document directly in it drops into its "tarlo" subfolder, here /a/tarlo and
    // /b/tarlo, unlike /w/n above, which holds readme.md itself. The docs folder follows its only
    // document into /b/docs/tarlo, while a folder without documents takes drops itself.
    std::vector<RootGroup> groups{
        RootGroup{"/a", "a", {}},
        RootGroup{"/b",
                  "b",
                  {folderNode("/b/docs", {docNode("/b/docs/tarlo/plan.tarlo.md")}),
                   folderNode("/b/only-folders", {folderNode("/b/only-folders/x", {})})}}};
    Built b;
    // This pin does not end in ".md", so it is searched for as a folder and not found. No pinned
    // header may appear for it.
    build(b, groups, {"/nowhere.tarlo.md-missing"}, {}, "");
    expectRows(b.rows, {{"root:/a", 0, "/a/tarlo"},
                        {"empty:/a", 1, "/a/tarlo"},
                        {"root:/b", 0, "/b/tarlo"},
                        {"main:/b/docs", 1, "/b/docs/tarlo"},
                        {"main:/b/docs/tarlo/plan.tarlo.md", 2, "/b/docs/tarlo"},
                        {"main:/b/only-folders", 1, "/b/only-folders"},
                        {"main:/b/only-folders/x", 2, "/b/only-folders/x"},
                        {"empty:main:/b/only-folders/x", 3, "/b/only-folders/x"}});
    EXPECT_EQ(b.rows[5].themeFolder, std::nullopt) << "a folder of only subfolders edits no palette";
    EXPECT_EQ(b.rows[3].themeFolder, "/b/docs/tarlo");
}

TEST(SidebarRows, FilterMatchesNamesCaseFoldedAndKeepsMatchingFoldersWhole) {
    std::vector<RootGroup> groups{
        RootGroup{"/r/API-docs", "API-docs", {docNode("/r/API-docs/intro.md")}},
        RootGroup{"/r/main",
                  "main",
                  {folderNode("/r/main/specs",
                              {docNode("/r/main/specs/api-guide.md"), docNode("/r/main/specs/intro.md")})}},
        RootGroup{"/r/other", "other", {docNode("/r/other/notes.md")}}};
    // "API-docs" matches by its own name and keeps intro.md. In main only api-guide.md matches, so
    // its folder stays as the way to it and the other intro.md goes.
    std::vector<RootGroup> kept = filterRootGroups(groups, "api");
    ASSERT_EQ(kept.size(), 2u) << "a group where nothing matches disappears";
    EXPECT_EQ(kept[0], groups[0]) << "a matching group keeps its whole tree";
    ASSERT_EQ(kept[1].nodes.size(), 1u);
    ASSERT_EQ(kept[1].nodes[0].children->size(), 1u);
    EXPECT_EQ((*kept[1].nodes[0].children)[0].name, "api-guide");

    // Folding can change the length, "ß" becoming "ss", and maps both forms of the small sigma to
    // one letter, so comparing lower-cased characters one by one would not be enough.
    struct Case {
        const char* name;
        const char* haystack;
        const char* needle;
        bool matches;
    } cases[] = {{"ascii case", "Roadmap", "ROAD", true},
                 {"sharp s folds to ss", "Straße", "STRASSE", true},
                 {"greek final sigma", "ΟΔΟΣ", "οδος", true},
                 {"paths are not names", "intro", "/", false}};
    for (const Case& c : cases) EXPECT_EQ(localizedContains(c.haystack, c.needle), c.matches) << c.name;
}
