// The document buffer on the ~10,000-line document with 200 diagrams: a canvas edit (rewrite,
// main-thread parse, identity carry-over, publish), and typing (the background parse of one
// pause, and the main thread's share); and the main thread's longest turn while a document whose
// diagram stands on one long line opens.
#include "LargeDocument.h"
#include "app/document/DiagramIdentity.h"
#include "app/document/DocumentBuffer.h"
#include "engine/io/FileIO.h"
#include "engine/parse/IncrementalParser.h"
#include "tests/support/LongLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace tarlo;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Toggles one edge inside the 100th diagram's body, as a move or relabel would.
std::string toggled(const std::string& text) {
    const std::string a = "  C100 --> D100\n", b = "  C100 --> E100\n";
    std::string out = text;
    if (size_t at = out.find(a); at != std::string::npos) return out.replace(at, a.size(), b);
    size_t at = out.find(b);
    return out.replace(at, b.size(), a);
}

void BM_CanvasEdit(benchmark::State& state) {
    ensureApp();
    QTemporaryDir dir;
    std::string file = dir.path().toStdString() + "/large.tarlo.md";
    writeFileAtomically(file, largeDocument());
    DocumentBuffer buffer(file);
    buffer.load();
    buffer.seedEditorFromDisk(); // pane open: the commit queues no write
    auto paneOpen = [] { return true; };
    for (auto _ : state) {
        buffer.applyNamedChange([](const std::string& base) { return toggled(base); }, "Move", paneOpen,
                                nullptr);
        benchmark::DoNotOptimize(buffer.document());
    }
}
BENCHMARK(BM_CanvasEdit)->Unit(benchmark::kMillisecond);

void BM_TypingBackgroundParse(benchmark::State& state) {
    IncrementalParser parser;
    std::string text = largeDocument();
    parser.parse(text);
    for (auto _ : state) {
        text = toggled(text);
        benchmark::DoNotOptimize(parser.parse(text));
    }
}
BENCHMARK(BM_TypingBackgroundParse)->Unit(benchmark::kMillisecond);

// The main thread's share of one keystroke: the report (autosave and parse scheduling) and,
// once per pause, publishing the parse with identities carried over.
void BM_TypingMainThread(benchmark::State& state) {
    ensureApp();
    QTemporaryDir dir;
    std::string file = dir.path().toStdString() + "/large.tarlo.md";
    std::string text = largeDocument();
    writeFileAtomically(file, text);
    DocumentBuffer buffer(file);
    buffer.load();
    IncrementalParser parser;
    const TarloDocument previous = parser.parse(text);
    for (auto _ : state) {
        state.PauseTiming();
        text = toggled(text);
        TarloDocument parsed = parser.parse(text);
        state.ResumeTiming();
        buffer.editorTextDidChange(text);
        benchmark::DoNotOptimize(reusingUnchangedDiagrams(std::move(parsed), &previous));
    }
    buffer.stop();
}
BENCHMARK(BM_TypingMainThread)->Unit(benchmark::kMicrosecond);

} // namespace

// The main thread's longest turn while the buffer opens a document whose diagram stands on one
// long line of 512 KB: the load call, then each turn of the event loop until the document is
// published. Reading runs on the parse thread, so no turn should grow with the line.
void BM_OpeningALongLine(benchmark::State& state, const char* kind) {
    ensureApp();
    QTemporaryDir dir;
    std::string text = "# Long\n\n```mermaid\n";
    for (const longlines::LongBody& row : longlines::longBodies())
        if (std::string(row.name) == kind)
            for (const std::string& line : row.body(512 * 1024)) text += line + "\n";
    text += "```\n";
    const std::string file = dir.path().toStdString() + "/long.md";
    writeFileAtomically(file, text);
    double longest = 0;
    for (auto _ : state) {
        DocumentBuffer buffer(file);
        QElapsedTimer turn;
        turn.start();
        buffer.load();
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        while (!buffer.document()) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
    }
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK_CAPTURE(BM_OpeningALongLine, blocks, "blocks")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpeningALongLine, radarAxes, "radarAxes")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpeningALongLine, flowchartChain, "flowchartChain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpeningALongLine, initDirective, "initDirective")->Unit(benchmark::kMillisecond);
