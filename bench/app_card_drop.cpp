// A node dropped on a 200-node flowchart card in a document session: from the release to the
// new bytes on disk (release_to_bytes_ms), and the longest the main thread went without
// turning its event loop meanwhile (stall_ms), sampled by a 1 ms timer. The solve runs on a
// worker, which also lays out the diagram the drop stores; the main thread parses the edited text
// and swaps the drawings.
// Then panning a canvas of 30 diagram cards, all in a 1280 x 800 view, by (0, -7) a frame:
// p95_ms is the 95th percentile of the frame times.
#include "app/canvas/CanvasController.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/document/DocumentSession.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

// 200 nodes in chains of ten, each chain linked to the next.
std::string flowchart() {
    std::string text = "# Drop\n\n```mermaid\nflowchart TD\n";
    for (int i = 0; i < 200; ++i) {
        text += "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "]";
        if (i % 10 != 9 && i + 1 < 200) text += " --> n" + std::to_string(i + 1);
        text += "\n";
        if (i % 10 == 0 && i >= 10)
            text += "  n" + std::to_string(i - 10) + " --> n" + std::to_string(i) + "\n";
    }
    return text + "```\n";
}

void BM_NodeDropReleaseToBytes(benchmark::State& state) {
    bench::ensureApplication("bench_app_card_drop");
    QTemporaryDir dir;
    std::string path = dir.filePath("drop.tarlo.md").toStdString();
    std::string original = flowchart();
    double worstStall = 0;
    for (auto _ : state) {
        writeFileAtomically(path, original);
        DocumentSession session(path);
        session.start();
        DiagramCard card(0);
        Diagram diagram = session.document()->diagrams().at(0); // diagrams() is a copy
        card.setDiagram(diagram);
        card.setEditing(session.channel(), CanvasEditCapabilities::all(), false);
        // As on the canvas: the edited diagram reaches the card, which lays it out again.
        QObject::connect(&session, &DocumentSession::documentChanged, &card, [&] {
            if (session.document()) card.setDiagram(session.document()->diagrams().at(0));
        });

        QElapsedTimer clock, sinceTick;
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        clock.start();
        sinceTick.start();
        card.gestures().onNodeDragEnded("n105", Point{40, 40});
        while (readFile(path) == original) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        ticker.stop();
        worstStall = std::max(worstStall, stall);
        session.stop();
    }
    state.counters["stall_ms"] = worstStall;
}
BENCHMARK(BM_NodeDropReleaseToBytes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// 30 flowcharts of 8 to 14 nodes on a 6 x 5 grid that fits 1280 x 800 at scale 0.5.
TarloDocument thirtyCards() {
    std::string text = "# Pan\n\n";
    for (int i = 0; i < 30; ++i) {
        int nodes = 8 + i % 7;
        text += std::string("```mermaid\n") + (i % 2 ? "flowchart TD\n" : "flowchart LR\n");
        for (int k = 1; k < nodes; ++k)
            text += "  N" + std::to_string((k - 1) / 2) + "[Step " + std::to_string((k - 1) / 2) + "] --> N" +
                    std::to_string(k) + "[Step " + std::to_string(k) + "]\n";
        text += "```\n\n";
    }
    TarloDocument doc = Tarlo::parse(text);
    int index = 0;
    for (DocBlock& block : doc.blocks) {
        Point at{static_cast<double>(index % 6) * 420, static_cast<double>(index / 6) * 300};
        if (Diagram* d = block.diagram())
            d->cardPosition = at, ++index;
        else if (auto* prose = std::get_if<DocBlock::Prose>(&block.content))
            prose->position = Point{0, -120};
    }
    return doc;
}

void BM_PanThirtyDiagramCards(benchmark::State& state) {
    bench::ensureApplication("bench_app_card_drop");
    const QSize viewport(1280, 800);
    CanvasController camera;
    InfiniteCanvas view(&camera);
    view.resize(viewport);
    view.show();
    DocumentCanvas canvas(view.contentRoot(), &camera);
    canvas.setEnvironment(CardEnvironment{});
    canvas.setDocument(thirtyCards());
    view.setContentSize(canvas.contentSize());
    const CanvasCamera start{0.5, QPointF(10, 70)};
    camera.apply(start);
    QImage frame(viewport, QImage::Format_ARGB32_Premultiplied);
    // The first screen's card images, then their sharp versions.
    view.viewport()->render(&frame);
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // Back to the start every 10 frames, so every card stays in view.
        if (n++ % 10 == 0) camera.apply(start);
        camera.pan(QPointF(0, -7));
        QElapsedTimer clock;
        clock.start();
        view.viewport()->render(&frame);
        double t = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[static_cast<size_t>(std::ceil(0.95 * double(ms.size()))) - 1];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_PanThirtyDiagramCards)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
