// The terminal's answer times. Key to frame: a key typed into `cat` on a real pty, from the key
// event until the view has painted the echoed character (the figure the user sees, less the
// display's own latency). Flood: while `yes` writes as fast as it can, the longest the event loop
// goes without turning (what the app's other work, the control channel included, waits at most),
// and the lines a second taken into the history.
#include "app/editors/TarloTerminalView.h"
#include "bench/BenchApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tarlo;

namespace {

void BM_TerminalKeyToFrame(benchmark::State& state) {
    bench::ensureApplication("bench_app_terminal_echo");
    TarloTerminalView view;
    view.resize(800, 480);
    view.show();
    if (!view.start({"/bin/sh", {"-c", "echo RE''ADY; exec cat"}, {"TERM=xterm-256color"}, ""}) ||
        !bench::waitUntil([&] { return view.screenText().contains("READY"); }, 10000)) {
        state.SkipWithError("the shell did not start");
        return;
    }
    // Settled: READY is painted and its frame is over, so the first key is painted as any other.
    if (!bench::waitUntil([&] { return view.paintCount() > 0 && view.paintsAtOnce(); }, 10000)) {
        state.SkipWithError("the view never painted");
        return;
    }
    std::vector<double> ms;
    int typed = 0;
    for (auto _ : state) {
        const int before = view.paintCount();
        const qsizetype shown = view.screenText().count('a');
        QElapsedTimer took;
        took.start();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, {}, "a");
        QCoreApplication::sendEvent(&view, &key);
        ++typed;
        while (view.paintCount() == before || view.screenText().count('a') <= shown) {
            if (took.elapsed() > 5000) {
                state.SkipWithError("no echo");
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const double elapsed = double(took.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
        if (typed % 60 == 0) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {}, "\r");
            QCoreApplication::sendEvent(&view, &enter);
            typed = 0;
        }
        bench::waitUntil([] { return false; }, 20); // a person types with pauses between keys
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    view.terminate();
}
BENCHMARK(BM_TerminalKeyToFrame)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TerminalFlood(benchmark::State& state) {
    bench::ensureApplication("bench_app_terminal_echo");
    for (auto _ : state) {
        TarloTerminalView view;
        view.resize(800, 480);
        view.show();
        if (!view.start({"/bin/sh", {"-c", "exec yes"}, {"TERM=xterm-256color"}, ""})) {
            state.SkipWithError("no terminal");
            return;
        }
        QElapsedTimer run, gap;
        run.start();
        gap.start();
        qint64 longest = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
        ticker.start(5);
        bench::waitUntil([&] { return run.elapsed() > 3000; }, 4000);
        state.counters["longest_stall_ms"] = double(longest);
        state.counters["paints"] = view.paintCount();
        view.terminate();
    }
}
BENCHMARK(BM_TerminalFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
