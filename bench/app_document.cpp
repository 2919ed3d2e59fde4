// The document buffer on the ~10,000-line document with 200 diagrams: a canvas edit (rewrite,
// main-thread parse, identity carry-over, publish), and typing (the background parse of one
// pause, and the main thread's share).
#include "LargeDocument.h"
#include "app/document/DiagramIdentity.h"
#include "app/document/DocumentBuffer.h"
#include "engine/io/FileIO.h"
#include "engine/parse/IncrementalParser.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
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
