// Figures for the workspace scan, applying a scan result, and the comments sidecar save.
#include "app/comments/CommentStore.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspaceScan.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A folder tree on disk for the scan, made under a fresh temporary folder and removed with the
// object. It holds 50,000 files in the groups and 100,000 more under node_modules.
struct Tree {
    std::string root;
    Tree() {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/tarlo-scan-XXXXXX";
        root = ::mkdtemp(tmpl);
        // Creates an empty file: it is opened with O_CREAT and closed at once, with nothing
        // written.
        auto touch = [](const std::string& p) { ::close(::open(p.c_str(), O_CREAT | O_WRONLY, 0644)); };
        // 5,000 folders of 10 files, 100 groups of 50.
        for (int g = 0; g < 100; ++g) {
            for (int f = 0; f < 50; ++f) {
                std::string folder = root + "/g" + std::to_string(g) + "/f" + std::to_string(f);
                std::filesystem::create_directories(folder);
                for (int i = 0; i < 10; ++i)
                    touch(folder + "/doc" + std::to_string(i) + (i % 2 ? ".md" : ".txt"));
            }
        }
        // A skipped node_modules of 100,000 files.
        for (int m = 0; m < 100; ++m) {
            std::string folder = root + "/node_modules/m" + std::to_string(m);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < 1000; ++i) touch(folder + "/x" + std::to_string(i) + ".md");
        }
    }
    ~Tree() { std::filesystem::remove_all(root); }
};

void ScanWorkspace(benchmark::State& state) {
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count. The 150,000 files are then made once, outside the timed loop, and
    // removed at exit.
    static Tree tree;
    for (auto _ : state) benchmark::DoNotOptimize(tarlo::collectWorkspaceDocuments({tree.root}));
}
BENCHMARK(ScanWorkspace)->Unit(benchmark::kMillisecond);

// 50,000 documents in 5,000 folders, in scan order.
std::vector<tarlo::TarloDocRef> scanResult(const std::string& extra = "") {
    std::vector<tarlo::TarloDocRef> docs;
    for (int g = 0; g < 100; ++g)
        for (int f = 0; f < 50; ++f)
            for (int i = 0; i < 10; ++i)
                docs.push_back(tarlo::TarloDocRef::fromPath("/w/g" + std::to_string(g) + "/f" +
                                                            std::to_string(f) + "/doc" + std::to_string(i) +
                                                            (i % 2 ? ".md" : ".tarlo.md")));
    // The extra document goes in last, and normalizedDocs then gets the whole list, as it does
    // without one.
    if (!extra.empty()) docs.push_back(tarlo::TarloDocRef::fromPath(extra));
    return tarlo::normalizedDocs(std::move(docs));
}

// The project's root is "/w", the prefix of the paths scanResult makes, so the two must change
// together.
tarlo::TarloProject workspace() {
    // The store's timers and signals want an application object.
    static int argc = 1;
    // QCoreApplication keeps references to argc and argv, so both have to live as long as it does.
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object, so an existing one is kept. One made here is never
    // deleted.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    tarlo::TarloProject p = tarlo::TarloProject::make("bench", {"/w"});
    p.showMarkdown = true;
    return p;
}

// A fresh window's store takes a full scan: normalise, assign, build the root groups.
void ApplyScanCold(benchmark::State& state) {
    for (auto _ : state) {
        // Making the list and the empty store is kept out of the figure, which covers only setDocs
        // and rootGroups.
        state.PauseTiming();
        auto docs = scanResult();
        auto store = std::make_unique<tarlo::RepoStore>(workspace(), [](const tarlo::TarloProject&) {});
        state.ResumeTiming();
        store->setDocs(std::move(docs));
        benchmark::DoNotOptimize(store->rootGroups());
        state.PauseTiming();
        // Destroyed while the clock is stopped. Left to the end of the scope, the store's teardown
        // would be timed.
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ApplyScanCold)->Unit(benchmark::kMillisecond);

// A later scan that found one document more (or one fewer) than the store holds.
void ApplyScanWarm(benchmark::State& state) {
    tarlo::RepoStore store(workspace(), [](const tarlo::TarloProject&) {});
    store.setDocs(scanResult());
    // Asks for the groups once before the loop, so the first timed pass also starts from a store
    // that has already been asked for them.
    store.rootGroups();
    bool grow = true;
    for (auto _ : state) {
        state.PauseTiming();
        // The list alternates between having new.md and not having it, starting with it. Each pass
        // so differs by one document from what the store holds: 50,001, then 50,000, then 50,001
        // again.
        auto docs = scanResult(grow ? "/w/g7/f7/new.md" : "");
        grow = !grow;
        state.ResumeTiming();
        store.setDocs(std::move(docs));
        benchmark::DoNotOptimize(store.rootGroups());
    }
}
BENCHMARK(ApplyScanWarm)->Unit(benchmark::kMillisecond);

// A comment store with 200 comments in its own temporary folder, and the id of the first one,
// which the benchmarks edit.
struct Sidecar {
    std::string dir;
    tarlo::CommentStore store;
    std::string id;
    Sidecar() {
        char tmpl[] = "/tmp/tarlo-sidecar-XXXXXX";
        dir = ::mkdtemp(tmpl);
        store.load(dir + "/plan.tarlo.md");
        for (int i = 0; i < 200; ++i)
            store.addComment(QPointF(i, i * 1.5), tarlo::PointAnchorPolicy::containingCard);
        id = store.comments()[0].id;
    }
    // Waits for pending saves before removing the folder, since a save still under way could write
    // into it during the removal.
    ~Sidecar() {
        tarlo::CommentStore::waitForSaved();
        std::filesystem::remove_all(dir);
    }
};

// What a keystroke in a comment costs the main thread.
void SaveSidecarOf200Comments(benchmark::State& state) {
    Sidecar sidecar;
    int n = 0;
    // The counter makes the text differ on each pass ("keystroke 1", "keystroke 2"), so no call
    // sets the text the comment already has.
    for (auto _ : state) sidecar.store.setText("keystroke " + std::to_string(++n), sidecar.id);
}
BENCHMARK(SaveSidecarOf200Comments)->Unit(benchmark::kMillisecond);

// The same save until it is on disk.
void SaveSidecarOf200CommentsDurably(benchmark::State& state) {
    Sidecar sidecar;
    int n = 0;
    for (auto _ : state) {
        sidecar.store.setText("keystroke " + std::to_string(++n), sidecar.id);
        // Waiting inside the loop gives each edit a save of its own and puts that save into the
        // figure.
        tarlo::CommentStore::waitForSaved();
    }
}
BENCHMARK(SaveSidecarOf200CommentsDurably)->Unit(benchmark::kMillisecond);

} // namespace
