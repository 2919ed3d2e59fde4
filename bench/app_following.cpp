// Figures for following the disk and for comment pins: setting up the watches of 5,000 folders
// (off the main thread), handling 1,000 changes against 50,000 listed documents (on it), and
// panning a canvas that carries 200 pins.
#include "app/canvas/CanvasController.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentStore.h"
#include "app/workspace/DirectoryWatcher.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// Creates an empty file, or leaves an existing one's content alone, since O_TRUNC is not passed.
// The parent folder must exist first.
void touch(const std::string& path) {
    ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0644));
}

// 5,000 folders (100 groups of 50), a document in each.
struct Folders {
    QTemporaryDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above root, which
    // reads its path.
    std::string root = canonicalPath(dir.path().toStdString());
    Folders() {
        for (int g = 0; g < 100; ++g)
            for (int f = 0; f < 50; ++f) {
                std::string folder = root + "/g" + std::to_string(g) + "/f" + std::to_string(f);
                fs::create_directories(folder);
                touch(folder + "/doc.md");
            }
    }
};

// Removed again when the program ends.
Folders& folders() {
    // Built on the first call and shared by both benchmarks that use the tree. Each calls this
    // before its loop, so creating the folders is not part of its figures.
    static Folders f;
    return f;
}

void BM_WatchSetup5000Folders(benchmark::State& state) {
    std::string root = folders().root;
    for (auto _ : state) {
        auto watcher = DirectoryWatcher::create({root}, nullptr, nullptr);
        while (!watcher->ready()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The reported time is the watcher's own figure, so the 200 µs polling sleep adds nothing
        // to it. The division turns microseconds into the seconds the library expects: a count of
        // 250000 is reported as 250 ms.
        state.SetIterationTime(double(watcher->setupTime().count()) / 1e6);
        state.counters["watches"] = double(watcher->watchCount());
    }
}
BENCHMARK(BM_WatchSetup5000Folders)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1,000 saved documents among 50,000 listed ones: the batch handled in place on the main thread.
void BM_Handle1000ChangesAt50000Documents(benchmark::State& state) {
    bench::ensureApplication("bench_app_following");
    std::string root = folders().root;
    std::vector<TarloDocRef> docs;
    // As 50 divides 100, i % 50 follows from i % 100: document 175 goes to g75/f25. The list
    // therefore covers 100 folders with 500 documents each.
    for (int i = 0; i < 50000; ++i)
        docs.push_back(TarloDocRef::fromPath(root + "/g" + std::to_string(i % 100) + "/f" +
                                             std::to_string(i % 50) + "/listed" + std::to_string(i) + ".md"));
    std::vector<DirectoryChange> batch;
    for (int g = 0; g < 100; ++g)
        for (int f = 0; f < 10; ++f)
            batch.push_back({root + "/g" + std::to_string(g) + "/f" + std::to_string(f) + "/doc.md",
                             change_flag::written | change_flag::isFile});
    for (auto _ : state) {
        // Each iteration gets a new store, so a batch never meets the state left by the one
        // before; filling it with 50,000 documents stays off the clock.
        state.PauseTiming();
        RepoStore store(root);
        store.setDocs(docs);
        state.ResumeTiming();
        store.handleDirectoryChanges(batch);
        benchmark::DoNotOptimize(store.docs().size());
    }
}
BENCHMARK(BM_Handle1000ChangesAt50000Documents)->Iterations(5)->Unit(benchmark::kMillisecond);

// A canvas of 40 diagram cards carrying 200 pins, panned frame by frame.
void BM_PanWith200Pins(benchmark::State& state) {
    bench::ensureApplication("bench_app_following");
    std::string text;
    for (int i = 0; i < 40; ++i)
        text +=
            "```mermaid\nflowchart LR\nA" + std::to_string(i) + "[Start] --> B[Middle] --> C[End]\n```\n\n";
    // Later objects hold pointers to earlier ones, and locals are destroyed in reverse order, so
    // the pins go before the store, canvas, view and camera.
    CanvasController camera;
    InfiniteCanvas view(&camera);
    view.resize(1280, 800);
    view.show();
    DocumentCanvas canvas(view.contentRoot(), &camera);
    canvas.setDocument(Tarlo::parse(text));
    view.setContentSize(canvas.contentSize());
    CommentStore store;
    store.setCardFrames(&canvas.cardFrames());
    std::vector<Comment> comments;
    // Five pins to a card: i % 40 picks the card and i / 40 the step across it. Pin 87 lands on
    // card 7 at x = 0.1 + 0.04 * 2 = 0.18.
    for (int i = 0; i < 200; ++i)
        comments.push_back(
            {"6A1B7C2D-0000-4000-8000-" + QString::number(i).rightJustified(12, '0').toStdString(), i + 1,
             QPointF(), "pin", std::nullopt,
             CommentBlockAnchor{i % 40, QPointF(0.1 + 0.04 * (i / 40), 0.5)}});
    store.setComments(comments);
    CommentLayer pins(&store, true, view.contentRoot());
    pins.setCardFrames(&canvas.cardFrames());
    pins.attachToView(&view, false);
    camera.apply(CanvasCamera{0.5, QPointF(20, 20)});
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // Thirty frames one way and thirty back return x to its start every 60 frames, while y
        // moves on by -3 each frame, -900 over the 300.
        camera.pan(QPointF(n++ % 60 < 30 ? -7 : 7, -3));
        QElapsedTimer clock;
        // Started after the pan, so the figure covers only the rendering of the frame.
        clock.start();
        view.viewport()->render(&frame);
        double t = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    // Nearest rank in the sorted times: with 300 frames, ceil(285) - 1 gives index 284. It needs
    // at least one frame, or the index would wrap around.
    state.counters["p95_ms"] = ms[size_t(std::ceil(0.95 * double(ms.size()))) - 1];
    state.counters["pins"] = double(pins.pins().size());
}
BENCHMARK(BM_PanWith200Pins)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarlo
