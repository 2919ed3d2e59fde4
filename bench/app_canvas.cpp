// The document canvas with 200 diagrams (flowcharts of 10 to 20 nodes and sequences), 50 prose
// blocks and 10 images on stored positions, in a 1280 x 800 view whose frames are rendered into
// an image: panning by (0, -7) a frame at scale 1 and at 0.15 (every card visible), a zoom sweep
// from 0.15 to 5 by x1.1 once warm, with the card images drawn counted, and opening to the
// first frame. Each iteration is one frame; p95_ms is the 95th percentile frame time, cache_MB
// what the card images hold at the end (bounded by a budget shared by every card), settle_frames
// the frames after the last until every card in view shows its sharp image.
#include "app/canvas/CardImageCache.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using namespace tarlo;

namespace {

constexpr int kDiagrams = 200, kProse = 50, kImages = 10;
const QSize kViewport(1280, 800);

// Flowcharts of 10 to 20 nodes (a tree with a few cross links) and sequences; tag makes every
// diagram of one document differ from those of another, so a new tag lays out from cold.
std::string diagram(int i, int tag) {
    std::string n = std::to_string(tag) + "_" + std::to_string(i);
    std::string body;
    if (i % 3 != 2) {
        int nodes = 10 + i % 11;
        body = i % 2 ? "flowchart TD\n" : "flowchart LR\n";
        for (int k = 1; k < nodes; ++k)
            body += "  N" + std::to_string((k - 1) / 3) + "[Step " + std::to_string((k - 1) / 3) + " " + n +
                    "] --> N" + std::to_string(k) + "[Step " + std::to_string(k) + "]\n";
        body += "  N" + std::to_string(nodes - 1) + " -.->|back| N1\n";
    } else {
        body = "sequenceDiagram\n  participant A as Client " + n +
               "\n  participant B as Server\n  participant C as Store\n";
        for (int k = 0; k < 8; ++k)
            body += std::string(k % 2 ? "  B-->>A: " : "  A->>B: ") + "message " + std::to_string(k) + "\n" +
                    (k % 3 == 0 ? "  B->>C: write " + std::to_string(k) + "\n" : "");
        body += "  note over A,B: done " + n + "\n";
    }
    return "```mermaid\n" + body + "```\n";
}

// Positions on a grid 16 cards wide that fits 1280 x 800 at 0.15; neighbours overlap a little.
Point gridPosition(int index) {
    return {static_cast<double>(index % 16) * 520, static_cast<double>(index / 16) * 310};
}

TarloDocument makeDocument(int tag, const QString& imageFolder) {
    std::string text = "---\ntitle: Canvas\n---\n";
    for (int i = 0; i < kDiagrams; ++i) {
        if (i % 4 == 0 && i / 4 < kProse)
            text += "## Part " + std::to_string(i / 4) + " of " + std::to_string(tag) +
                    "\n\nSome *prose* with `code`, a [link](other.md) and enough words to wrap over a few "
                    "lines of the card at its width.\n\n- one\n- two\n\n";
        if (i % 20 == 10)
            text +=
                "![figure](" + imageFolder.toStdString() + "/figure" + std::to_string(i / 20) + ".png)\n\n";
        text += diagram(i, tag) + "\n";
    }
    TarloDocument doc = Tarlo::parse(text);
    int index = 0;
    for (DocBlock& block : doc.blocks) {
        Point at = gridPosition(index++);
        std::visit(
            [&](auto& b) {
                if constexpr (std::is_same_v<std::decay_t<decltype(b)>, Boxed<Diagram>>)
                    b->cardPosition = at;
                else
                    b.position = at;
            },
            block.content);
    }
    return doc;
}

struct Images {
    QTemporaryDir dir;
    Images() {
        for (int i = 0; i < kImages; ++i) {
            QImage image(640, 400, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 36, 120, 220));
            QPainter(&image).fillRect(80, 60, 300, 200, Qt::darkBlue);
            image.save(dir.path() + "/figure" + QString::number(i) + ".png");
        }
    }
};

Images& images() {
    static Images* i = new Images;
    return *i;
}

// A window's canvas over one document.
struct Canvas {
    CanvasController camera;
    InfiniteCanvas view{&camera};
    std::unique_ptr<DocumentCanvas> canvas;
    QImage frame{kViewport, QImage::Format_ARGB32_Premultiplied};

    explicit Canvas(const TarloDocument& doc) {
        view.resize(kViewport);
        view.show();
        canvas = std::make_unique<DocumentCanvas>(view.contentRoot(), &camera);
        CardEnvironment env;
        env.sourceDir = images().dir.path().toStdString();
        canvas->setEnvironment(env);
        canvas->setDocument(doc);
        view.setContentSize(canvas->contentSize());
    }
    // One frame, painted as the screen would be; returns milliseconds.
    double render() {
        QElapsedTimer clock;
        clock.start();
        view.viewport()->render(&frame);
        return double(clock.nsecsElapsed()) / 1e6;
    }
    // Renders frames until one draws no card image: a frame draws only a budget's worth of
    // images, the cards it had no time for show a stand-in or their placeholder until then.
    // Returns the frames it took.
    int settle() {
        int frames = 0;
        for (int64_t before = -1; before != CardImageCache::builds() && frames < 5000; ++frames) {
            before = CardImageCache::builds();
            render();
        }
        return frames;
    }
    void waitForImages() {
        for (int i = 0; i < 200; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The whole canvas in view at 0.15: 8,320 x 5,270 points show as 1,248 x 790 pixels.
const CanvasCamera kOverview{0.15, QPointF(16, 4)};

Canvas& shared() {
    static Canvas* c = [] {
        bench::ensureApplication("bench_app_canvas");
        auto* canvas = new Canvas(makeDocument(0, images().dir.path()));
        canvas->waitForImages();
        // The window's first frame, as the document opens on the whole of it: what the frame's
        // budget allows is drawn, every other card shows its placeholder.
        canvas->camera.apply(kOverview);
        canvas->render();
        return canvas;
    }();
    return *c;
}

void report(benchmark::State& state, std::vector<double> ms, int64_t buildsBefore) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    size_t at = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(ms.size()))) - 1;
    state.counters["p95_ms"] = ms[at];
    state.counters["max_ms"] = ms.back();
    state.counters["rebuilds"] = static_cast<double>(CardImageCache::builds() - buildsBefore);
    state.counters["cache_MB"] = static_cast<double>(CardImageCache::bytes()) / (1 << 20);
}

void BM_CanvasPan(benchmark::State& state) {
    Canvas& c = shared();
    double scale = static_cast<double>(state.range(0)) / 100;
    const CanvasCamera start = scale == kOverview.scale ? kOverview : CanvasCamera{scale, QPointF(20, 20)};
    c.camera.apply(start);
    c.settle(); // the images of the first screen
    int64_t builds = CardImageCache::builds();
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        // At 0.15 the run goes back every 10 frames, so every card stays (nearly) in view.
        if (scale == kOverview.scale && frame++ % 10 == 0) c.camera.apply(start);
        c.camera.pan(QPointF(0, -7));
        double t = c.render();
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    report(state, ms, builds);
}
BENCHMARK(BM_CanvasPan)->Arg(100)->Arg(15)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// Zoom steps 0.15, 0.165, ... up to 5 about the view's centre.
std::vector<double> sweep() {
    std::vector<double> scales;
    for (double s = CanvasController::minScale; s < CanvasController::maxScale; s *= 1.1) scales.push_back(s);
    scales.push_back(CanvasController::maxScale);
    return scales;
}

void BM_CanvasZoomSweep(benchmark::State& state) {
    Canvas& c = shared();
    bool warm = state.range(0) != 0;
    std::vector<double> scales = sweep();
    QPointF centre(kViewport.width() / 2.0, kViewport.height() / 2.0);
    auto step = [&](size_t i) {
        if (i % scales.size() == 0) c.camera.apply(kOverview);
        c.camera.zoomTo(scales[i % scales.size()], centre);
        return c.render();
    };
    if (warm)
        for (size_t i = 0; i < scales.size(); ++i) step(i);
    int64_t builds = CardImageCache::builds();
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        double t = step(i++);
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    report(state, ms, builds);
    state.counters["steps"] = static_cast<double>(scales.size());
    // Where the sweep ended, the frames until every card in view is sharp.
    state.counters["settle_frames"] = c.settle();
}
BENCHMARK(BM_CanvasZoomSweep)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(38)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Parse, cards, layouts, fit and the first frame of a document never seen before.
void BM_CanvasOpenToFirstFrame(benchmark::State& state) {
    bench::ensureApplication("bench_app_canvas");
    int tag = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = images().dir.path().toStdString();
        state.ResumeTiming();
        TarloDocument doc = makeDocument(tag++, QString::fromStdString(folder));
        Canvas c(doc);
        c.camera.fitOnFirstAppearance();
        c.render();
        state.PauseTiming();
        state.counters["layouts"] = static_cast<double>(DiagramCard::layoutCount());
        // The first frame shows what a frame's budget drew; the rest follow in these.
        state.counters["settle_frames"] = c.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CanvasOpenToFirstFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
