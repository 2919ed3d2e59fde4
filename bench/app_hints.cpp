// Panning a canvas of 30 diagram cards carrying 300 live hint badges (ten per card, every node
// hinted) in a 1280 x 800 view whose frames are rendered into an image: at scale 1 and at a
// scale that shows every card. Each iteration is one frame; p95_ms is the 95th percentile frame
// time, badges the hint items on the canvas.
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/comments/HintBadge.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

constexpr int kCards = 30, kNodesPerCard = 10;
const QSize kViewport(1280, 800);

// A small tree of ten nodes, each with a hint of its own: info, document and code forms.
std::string card(int i) {
    std::string body = "flowchart TD\n", hints;
    for (int k = 1; k < kNodesPerCard; ++k)
        body += "  N" + std::to_string((k - 1) / 3) + "[Step " + std::to_string(i) + "." +
                std::to_string((k - 1) / 3) + "] --> N" + std::to_string(k) + "[Step " + std::to_string(k) +
                "]\n";
    for (int k = 0; k < kNodesPerCard; ++k) {
        std::string target = k % 3 == 0   ? "(\"About step " + std::to_string(k) + "\")"
                             : k % 3 == 1 ? "(docs/step" + std::to_string(k) + ".md)"
                                          : "(src/step" + std::to_string(k) + ".c)";
        hints += "hint N" + std::to_string(k) + ": [Step " + std::to_string(k) + "]" + target + "\n";
    }
    return "```mermaid\n" + body + "```\n\n```tarlo\ncard x=" + std::to_string((i % 6) * 620) +
           " y=" + std::to_string((i / 6) * 560) + "\n" + hints + "```\n\n";
}

struct Canvas {
    CanvasController camera;
    InfiniteCanvas view{&camera};
    std::unique_ptr<DocumentCanvas> canvas;
    QImage frame{kViewport, QImage::Format_ARGB32_Premultiplied};
    int badges = 0;

    Canvas() {
        std::string text = "# Hints\n\n";
        for (int i = 0; i < kCards; ++i) text += card(i);
        view.resize(kViewport);
        view.show();
        canvas = std::make_unique<DocumentCanvas>(view.contentRoot(), &camera);
        CardEnvironment env;
        env.sourceDir = "/tmp";
        canvas->setEnvironment(env);
        canvas->setDocument(Tarlo::parse(text));
        view.setContentSize(canvas->contentSize());
        for (QGraphicsItem* item : view.scene()->items()) badges += dynamic_cast<HintBadge*>(item) != nullptr;
        for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    double render() {
        QElapsedTimer clock;
        clock.start();
        view.viewport()->render(&frame);
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

Canvas& shared() {
    static Canvas* c = [] {
        bench::ensureApplication("bench_app_hints");
        return new Canvas;
    }();
    return *c;
}

void BM_PanWithHintBadges(benchmark::State& state) {
    Canvas& c = shared();
    double scale = static_cast<double>(state.range(0)) / 100;
    const CanvasCamera start{scale, QPointF(10, 10)};
    c.camera.apply(start);
    c.render(); // the first screen's images
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        // Back to the start every 60 frames, so the run stays over the cards.
        if (frame++ % 60 == 0) c.camera.apply(start);
        c.camera.pan(QPointF(-3, -7));
        double t = c.render();
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    size_t at = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(ms.size()))) - 1;
    state.counters["p95_ms"] = ms[at];
    state.counters["max_ms"] = ms.back();
    state.counters["badges"] = c.badges;
}
BENCHMARK(BM_PanWithHintBadges)
    ->Arg(100)
    ->Arg(35)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
