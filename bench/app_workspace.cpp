// Figures for the workspace scan and the comments sidecar save.
#include "app/comments/CommentStore.h"
#include "app/workspace/WorkspaceScan.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Tree {
    std::string root;
    Tree() {
        char tmpl[] = "/tmp/tarlo-scan-XXXXXX";
        root = ::mkdtemp(tmpl);
        auto touch = [](const std::string& p) { ::close(::open(p.c_str(), O_CREAT | O_WRONLY, 0644)); };
        // 5,000 folders of 10 files, 100 groups of 50.
        for (int g = 0; g < 100; ++g) {
            for (int f = 0; f < 50; ++f) {
                std::string folder = root + "/g" + std::to_string(g) + "/f" + std::to_string(f);
                std::filesystem::create_directories(folder);
                for (int i = 0; i < 10; ++i) touch(folder + "/doc" + std::to_string(i) + (i % 2 ? ".md" : ".txt"));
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
    static Tree tree;
    for (auto _ : state) benchmark::DoNotOptimize(tarlo::collectWorkspaceDocuments({tree.root}));
}
BENCHMARK(ScanWorkspace)->Unit(benchmark::kMillisecond);

void SaveSidecarOf200Comments(benchmark::State& state) {
    char tmpl[] = "/tmp/tarlo-sidecar-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    tarlo::CommentStore store;
    store.load(dir + "/plan.tarlo.md");
    for (int i = 0; i < 200; ++i) store.addComment(QPointF(i, i * 1.5), tarlo::PointAnchorPolicy::containingCard);
    std::string id = store.comments()[0].id;
    int n = 0;
    for (auto _ : state) store.setText("keystroke " + std::to_string(++n), id);
    std::filesystem::remove_all(dir);
}
BENCHMARK(SaveSidecarOf200Comments)->Unit(benchmark::kMillisecond);

} // namespace
