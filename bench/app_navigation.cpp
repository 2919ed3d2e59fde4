// The sidebar's figures: its rows for 50,000 documents in 5,000 folders built from nothing
// (target under 30 ms), and one keystroke in the filter field: pruning the trees and the loose
// files, the pinned nodes and the rows again (target under 16 ms).
#include "app/navigation/SidebarRows.h"
#include "app/navigation/SidebarView.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/TreeBuilder.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tarlo;

namespace {

// Times how long sidebar rows take to build for a large generated workspace. documents() and
// workspace() each build their data on first use and keep it, so the benchmarks share one set of
// documents and the setup falls outside their loops. Two benchmarks call buildSidebarRows()
// directly, one with a new cache on every pass and one keeping its cache while the filter text
// changes. The third puts the same documents in a RepoStore and types into the filter field of a
// real SidebarView.
constexpr int kAreas = 50, kTopicsPerArea = 100, kDocsPerTopic = 10; // 5,000 folders, 50,000 documents

const std::string kRoot = "/home/someone/projects/handbook";

const std::vector<TarloDocRef>& documents() {
    static const std::vector<TarloDocRef> docs = [] {
        std::vector<TarloDocRef> out;
        // Room for all 50,000 entries at once, so the vector never reallocates while it fills.
        out.reserve(kAreas * kTopicsPerArea * kDocsPerTopic);
        for (int a = 0; a < kAreas; ++a)
            for (int t = 0; t < kTopicsPerArea; ++t)
                for (int d = 0; d < kDocsPerTopic; ++d)
                    out.push_back(TarloDocRef::fromPath(kRoot + "/area-" + std::to_string(a) + "/topic-" +
                                                        std::to_string(t) + "/note " + std::to_string(d) +
                                                        (d % 2 ? ".md" : ".tarlo.md")));
        return out;
    }();
    return docs;
}

// A single root group holds the whole tree. The reference stays valid for the life of the program,
// so callers may keep it across iterations.
const std::vector<RootGroup>& workspace() {
    static const std::vector<RootGroup> groups{
        RootGroup{kRoot, "handbook", buildRootTree(documents(), kRoot, "handbook")}};
    return groups;
}

std::vector<TarloDocRef> looseDocs() {
    std::vector<TarloDocRef> loose;
    for (int i = 0; i < 20; ++i)
        loose.push_back(TarloDocRef::fromPath("/tmp/loose-" + std::to_string(i) + ".md"));
    return loose;
}

// This has to match a path that documents() generates: area 3, topic 7, note 0, where the even
// number gives the ".tarlo.md" ending. It spells out the root, so a change to kRoot or to the
// naming scheme must be repeated here.
const std::set<std::string> kPins{"/home/someone/projects/handbook/area-3/topic-7/note 0.tarlo.md"};

// Makes the nodes from kPins alone and does not search the groups passed in. The benchmarks wrap
// it in a callback for buildSidebarRows().
std::vector<TarloTreeNode> pinnedIn(const std::vector<RootGroup>&) {
    std::vector<TarloTreeNode> nodes;
    for (const std::string& p : kPins) {
        TarloDocRef d = TarloDocRef::fromPath(p);
        nodes.push_back(TarloTreeNode{p, d.name, d, std::nullopt});
    }
    return nodes;
}

void BM_SidebarRowsCold(benchmark::State& state) {
    const std::vector<RootGroup>& groups = workspace();
    std::vector<TarloDocRef> loose = looseDocs();
    size_t rows = 0;
    for (auto _ : state) {
        // Declared inside the loop, so nothing cached by one pass helps the next.
        SidebarRowsCache cache;
        rows = buildSidebarRows(
                   groups, kPins, {}, 1, kPinnedKey, "", [&] { return pinnedIn(groups); }, cache, loose)
                   .size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SidebarRowsCold)->Unit(benchmark::kMillisecond);

// Each iteration types one more letter of "note 1" (then starts over), as the view does per key.
void BM_SidebarFilterKeystroke(benchmark::State& state) {
    const std::vector<RootGroup>& groups = workspace();
    std::vector<TarloDocRef> loose = looseDocs();
    // Outlives the iterations, so whatever buildSidebarRows() stores for one filter is still there
    // for the next.
    SidebarRowsCache cache;
    const std::string typed = "note 1";
    size_t step = 0, rows = 0;
    for (auto _ : state) {
        // The prefix length runs from 1 to 6 and starts over: "n", "no", "not", "note", "note ",
        // "note 1", then "n" again. The reported time is therefore an average over short and long
        // filters.
        std::string filter = sidebarFilterText(typed.substr(0, 1 + step++ % typed.size()));
        std::vector<TarloDocRef> kept;
        // Loose files are filtered here by name, and only the matches are passed on, as part of
        // the timed work.
        for (const TarloDocRef& d : loose)
            if (localizedContains(d.name, filter)) kept.push_back(d);
        rows = buildSidebarRows(
                   groups, kPins, {}, 1, kPinnedKey, filter, [&] { return pinnedIn(groups); }, cache, kept)
                   .size();
        benchmark::DoNotOptimize(rows);
    }
    // This is the count from the last pass, so it depends on which prefix the loop ended on.
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SidebarFilterKeystroke)->Unit(benchmark::kMillisecond);

// The same keystroke in the window's sidebar: the text field, the rows and the list's model.
void BM_SidebarViewFilterKeystroke(benchmark::State& state) {
    // QApplication keeps references to argc and argv, so they must live as long as it does. All
    // are static because the library may call this function several times, while a process can
    // hold only one application object.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    // Declared before the view, so it is destroyed after it.
    RepoStore store(kRoot);
    store.setShowMarkdown(true);
    store.setDocs(documents());
    SidebarView sidebar(store);
    sidebar.resize(270, 700);
    sidebar.show();
    const QString typed = QStringLiteral("note 1");
    int step = 0;
    for (auto _ : state) {
        // Each prefix differs from the one before, which matters because QLineEdit emits no change
        // signal when the text stays the same. The loop does not run the event loop, so queued
        // repaints are not timed.
        sidebar.filterField()->setText(typed.left(1 + step++ % typed.size()));
        benchmark::DoNotOptimize(sidebar.rows().size());
    }
    state.counters["rows"] = static_cast<double>(sidebar.rows().size());
}
BENCHMARK(BM_SidebarViewFilterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
