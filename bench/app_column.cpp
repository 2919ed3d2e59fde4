// The reading column scrolled at 2,000 points a second: each frame sets the run's offset and
// paints the 1280 x 800 viewport into an image. The document holds 200 diagrams (flowcharts of
// 10 to 20 nodes and sequences), 50 prose blocks and 10 images. Counters give the frame time's
// 95th percentile and maximum in milliseconds; the target is a p95 under 16.7 ms.

#include "app/canvas/DocumentColumn.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/ScrollPerformance.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tarlo;

namespace {

// Never destroyed: tearing a function-static application down at exit crashes in Qt's input
// devices.
std::string flowchart(int i) {
    int nodes = 10 + i % 11;
    std::string text = "```mermaid\nflowchart " + std::string(i % 2 ? "LR" : "TD") + "\n";
    for (int n = 1; n < nodes; ++n)
        text += "  n" + std::to_string(n / 2) + "[Step " + std::to_string(n / 2) + "] --> n" +
                std::to_string(n) + "[Step " + std::to_string(n) + "]\n";
    return text + "```\n";
}

std::string sequence(int i) {
    std::string text = "```mermaid\nsequenceDiagram\n";
    for (int m = 0; m < 8; ++m)
        text += "  P" + std::to_string(m % 4) + "->>P" + std::to_string((m + 1) % 4) + ": message " +
                std::to_string(i) + "." + std::to_string(m) + "\n";
    return text + "```\n";
}

// A prose block after every fourth diagram, an image after every twentieth.
std::string columnDocument(const QString& imagePath) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        if (i % 4 == 0) {
            text += "## Section " + std::to_string(i / 4) + "\n\n";
            for (int p = 0; p < 6; ++p)
                text += "Prose with *emphasis* and `code`, line " + std::to_string(p) + ".\n";
            text += "\n";
        }
        text += i % 3 == 2 ? sequence(i) : flowchart(i);
        text += "\n";
        if (i % 20 == 19) text += "![figure " + std::to_string(i) + "](" + imagePath.toStdString() + ")\n\n";
    }
    return text;
}

struct Column {
    QTemporaryDir dir;
    std::unique_ptr<DocumentColumn> view;

    explicit Column(DocumentScrollController* scroll = nullptr) {
        QImage picture(900, 500, QImage::Format_RGB32);
        picture.fill(QColor(90, 140, 200));
        QString path = dir.filePath("figure.png");
        picture.save(path);
        view = std::make_unique<DocumentColumn>(true, scroll);
        view->resize(1280, 800);
        view->show();
        QSize chrome = view->size() - view->viewport()->size();
        view->resize(QSize(1280, 800) + chrome);
        view->setDocument(Tarlo::parse(columnDocument(path)));
        // The images decode off the main thread.
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

void BM_ColumnScroll2000(benchmark::State& state) {
    bench::ensureApplication("bench_app_column");
    Column column;
    QWidget* viewport = column.view->viewport();
    QScrollBar* bar = column.view->verticalScrollBar();
    QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    double maximum = bar->maximum();
    const double speed = 2000, interval = 1.0 / 60;
    // A first pass covers what the frames below will show, when the run measures a warm column.
    int frames = 0;
    auto paintFrame = [&] {
        bar->setValue(static_cast<int>(scrollRunOffset(speed, frames++ * interval, maximum)));
        QPainter painter(&frame);
        viewport->render(&painter);
    };
    if (state.range(0) == 1)
        for (int i = 0; i < state.max_iterations; ++i) paintFrame();
    frames = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        paintFrame();
        double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    state.counters["p95_ms"] =
        n ? ms[std::min(n - 1, static_cast<size_t>(std::ceil(0.95 * double(n - 1))))] : 0;
    state.counters["max_ms"] = n ? ms.back() : 0;
    state.counters["height_pt"] = maximum + viewport->height();
}
// 1,500 frames: 25 s of scrolling, 50,000 points, down the document and part of the way back.
BENCHMARK(BM_ColumnScroll2000)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The run itself, as "tarlo perf-scroll" starts it: a precise timer at the refresh rate, each
// interval including the frame's paint (offscreen, so nothing waits for a display).
void BM_ColumnPerfScrollRun(benchmark::State& state) {
    bench::ensureApplication("bench_app_column");
    DocumentScrollController scroll;
    Column column(&scroll);
    for (auto _ : state) {
        if (!scroll.startPerformanceRun(2000, 5)) return state.SkipWithError("the column cannot scroll");
        while (scroll.isPerformanceScrollRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const auto& r = *scroll.latestPerformanceResult();
    state.counters["p95_ms"] = r.p95FrameInterval * 1000;
    state.counters["max_ms"] = r.maximumFrameInterval * 1000;
    state.counters["frames"] = double(r.frameCount);
    state.counters["missed"] = double(r.estimatedMissedFrames);
}
BENCHMARK(BM_ColumnPerfScrollRun)->Iterations(2)->Unit(benchmark::kSecond);

} // namespace
