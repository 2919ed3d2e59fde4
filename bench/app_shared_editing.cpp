// Typing in the source pane of a 200-diagram, 85 kB document, where each key's change reaches
// the buffer's text as a range: key to character painted (p95 target 16 ms) and key to the
// document re-parsed and published for the canvas (target 150 ms, the 0.03 s pause included).
#include "app/document/DocumentBuffer.h"
#include "app/editors/TarloEditorPane.h"
#include "bench/BenchApplication.h"
#include "bench/LargeDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

using namespace tarlo;

namespace {

// Types into an editor pane with synthetic key events and takes two times from each key: when the
// pane has been drawn into an image, and when the buffer's document generation has moved on. The
// buffer is loaded and seeded from a temporary file before the pane is built on it. The same
// buffer and pane serve all iterations, so the typed characters add up in the text.
double percentile(std::vector<double> ms, double q) {
    std::sort(ms.begin(), ms.end());
    // The index is rounded down: for 100 samples and q 0.95, 99 * 0.95 = 94.05 picks index 94, the
    // 95th smallest. A q of 1 gives the maximum.
    return ms.empty() ? 0 : ms[size_t(double(ms.size() - 1) * q)];
}

void BM_PaneTypingLargeDocument(benchmark::State& state) {
    bench::ensureApplication("bench_app_shared_editing");
    QTemporaryDir dir;
    std::string path = dir.filePath("large.tarlo.md").toStdString();
    std::ofstream(path) << largeDocument();
    DocumentBuffer buffer(path);
    QUndoStack undo;
    buffer.setUndoStack(&undo);
    buffer.setPaneOpenQuery([] { return true; });
    buffer.load();
    buffer.seedEditorFromDisk();
    EditorPositionBox position;
    TarloEditorPane pane(&buffer, &position, ColorScheme::light);
    pane.resize(600, 800);
    pane.moveCursor(QTextCursor::Start);
    pane.moveCursor(QTextCursor::Down);
    QImage frame(pane.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> shown, parsed;
    for (auto _ : state) {
        // Read before the key is sent; taken later, it could already include the change that the
        // loop below waits for.
        int64_t generation = buffer.documentGeneration();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(pane.viewport(), &press);
        QCoreApplication::processEvents();
        {
            // The block ends the painter before the clock is read, so the finished drawing is in
            // the figure.
            QPainter p(&frame);
            pane.viewport()->render(&p);
        }
        shown.push_back(double(t.nsecsElapsed()) / 1e6);
        // Runs events until the generation changes. After 5 s the wait gives up, and that time is
        // recorded as a sample like the others.
        while (buffer.documentGeneration() == generation && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Counted from the key press, not from the painted frame, so this figure includes the
        // first one.
        parsed.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["shown_p95_ms"] = percentile(shown, 0.95);
    state.counters["shown_max_ms"] = percentile(shown, 1);
    state.counters["parsed_p95_ms"] = percentile(parsed, 0.95);
    buffer.stop();
}
BENCHMARK(BM_PaneTypingLargeDocument)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
