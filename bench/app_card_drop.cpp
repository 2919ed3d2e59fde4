// A node dropped on a 200-node flowchart card in a document session: from the release to the
// new bytes on disk (release_to_bytes_ms), and the longest the main thread went without
// turning its event loop meanwhile (stall_ms), sampled by a 1 ms timer. The solve runs on a
// worker; the main thread parses the edited text and lays the new diagram out.
#include "app/canvas/DiagramCard.h"
#include "app/document/DocumentSession.h"
#include "engine/io/FileIO.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace tarlo;

namespace {

void ensureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_app_card_drop";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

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
    ensureApplication();
    QTemporaryDir dir;
    std::string path = dir.filePath("drop.tarlo.md").toStdString();
    std::string original = flowchart();
    double worstStall = 0;
    for (auto _ : state) {
        writeFileAtomically(path, original);
        DocumentSession session(path);
        session.start();
        DiagramCard card(0);
        const Diagram& diagram = session.document()->diagrams().at(0);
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

} // namespace
