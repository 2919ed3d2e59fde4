// Present mode and the node gallery: stepping to a 200-node flowchart (its layout and first
// full-screen frame at 2560 x 1440), a pan frame of it, the gallery window's first frame and its
// scroll frames (p95 reported as a counter).
#include "app/shell/NodeGalleryWindow.h"
#include "app/shell/PresentationView.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

// A small opening slide, then a 200-node flowchart: a spine with a side branch every fourth node.
std::vector<Diagram> slides() {
    std::string flow = "```mermaid\nflowchart TD\n";
    // Links n0 to n149 in a chain of 150 nodes. Each line labels only its source node, so n149 is
    // left without a "Step" text.
    for (int i = 1; i < 150; ++i)
        flow += "n" + std::to_string(i - 1) + "[Step " + std::to_string(i - 1) + "] --> n" +
                std::to_string(i) + "\n";
    // Adds 50 side nodes at every third spine node: n150 hangs from n0, n151 from n3, and so on up
    // to n199 from n147. That brings the total to 200, the number BM_PresentStepToLargeFlowchart
    // checks for.
    for (int i = 150; i < 200; ++i)
        flow += "n" + std::to_string((i - 150) * 3) + " --> n" + std::to_string(i) + "[Side " +
                std::to_string(i) + "]\n";
    flow += "```\n";
    return Tarlo::parse("```mermaid\nflowchart LR\na --> b\n```\n\n" + flow).diagrams();
}

// Paints synchronously, so the benchmarks need no event loop to get a frame. The image is
// allocated on every call, and at 2560 x 1440 with four bytes a pixel that is about 14.7 MB inside
// the measured time.
QImage frame(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    w.render(&image);
    return image;
}

void BM_PresentStepToLargeFlowchart(benchmark::State& state) {
    bench::ensureApplication("bench_app_present");
    std::vector<Diagram> ds = slides();
    for (auto _ : state) {
        state.PauseTiming();
        // A new view for each pass starts on the small slide, so no layout of the flowchart is
        // left in it from an earlier step. Showing it and painting that slide stay off the clock.
        PresentationView view(ds, 0, TarloTheme(), "", [] {});
        view.resize(2560, 1440);
        view.show();
        frame(view);
        state.ResumeTiming();
        view.step(+1); // the slide's layout, then its first frame
        QImage image = frame(view);
        benchmark::DoNotOptimize(image);
        // Guards against timing the wrong slide. The null test must come first, since laid() is
        // dereferenced after it.
        if (!view.laid() || view.laid()->nodes.size() != 200) state.SkipWithError("not the flowchart");
    }
}
BENCHMARK(BM_PresentStepToLargeFlowchart)->Unit(benchmark::kMillisecond);

void BM_PresentPanFrame(benchmark::State& state) {
    bench::ensureApplication("bench_app_present");
    // Opens directly on index 1, the flowchart, and the frame painted before the loop leaves only
    // panning to be timed.
    PresentationView view(slides(), 1, TarloTheme(), "", [] {});
    view.resize(2560, 1440);
    view.show();
    frame(view);
    int sign = 1;
    for (auto _ : state) {
        // Carries a pixel delta of 12 and an empty angle delta. The sign flips on each pass, so
        // the view moves back and forth rather than drifting off the diagram.
        QWheelEvent wheel({100, 100}, view.mapToGlobal(QPointF(100, 100)), QPoint(0, 12 * sign), {},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the frame below already reflects the pan, and
        // the event can live on the stack.
        QApplication::sendEvent(&view, &wheel);
        sign = -sign;
        QImage image = frame(view);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_PresentPanFrame)->Unit(benchmark::kMillisecond);

void BM_GalleryFirstFrame(benchmark::State& state) {
    bench::ensureApplication("bench_app_present");
    for (auto _ : state) {
        // Allocated on the heap so that its deletion can be placed where the timer is paused;
        // construction, showing and the first grab are all timed.
        auto* window = new NodeGalleryWindow;
        window->show();
        QImage image = window->grab().toImage();
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GalleryFirstFrame)->Unit(benchmark::kMillisecond);

void BM_GalleryScrollFrame(benchmark::State& state) {
    bench::ensureApplication("bench_app_present");
    NodeGalleryWindow window;
    window.show();
    window.grab();
    // The gallery's central widget has to be a QScrollArea, as the result of the cast is used
    // straight away.
    auto* scroll = qobject_cast<QScrollArea*>(window.centralWidget());
    QScrollBar* bar = scroll->verticalScrollBar();
    std::vector<double> ms;
    int step = 40;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Turns round when the next step would pass either end. With a maximum of 100 the values
        // run 40, 80, 40, 0, 40.
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        QImage image = scroll->viewport()->grab().toImage();
        benchmark::DoNotOptimize(image);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // Integer arithmetic picks the index: 200 samples give 190, and a single sample gives 0. The
    // empty check matters because size() - 1 would wrap around at zero.
    if (!ms.empty()) state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}
BENCHMARK(BM_GalleryScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace
