// Paste throughput of the terminal: a paste of lines into `cat > /dev/null` on a real pty, from the
// paste until cat has read the last byte (an end-of-file key queued behind the paste ends it and
// the shell says so). With the terminal's echo on, as a user's shell leaves it, every pasted byte
// also comes back as output and is drawn into the screen; with `stty -echo` only the input path
// counts. Figures in bytes per second.
#include "app/editors/TarloTerminalView.h"
#include "bench/BenchApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QResizeEvent>

#include <benchmark/benchmark.h>

using namespace tarlo;

namespace {

QString pasteOf(qsizetype bytes) {
    QString text;
    for (int i = 0; text.size() < bytes; ++i)
        text += QString("line %1 of the paste, with some words to make it longer than a few bytes\n").arg(i);
    return text;
}

void pasteInto(benchmark::State& state, bool echo) {
    bench::ensureApplication("bench_app_terminal_paste");
    const QString text = pasteOf(state.range(0));
    for (auto _ : state) {
        TarloTerminalView view;
        view.resize(900, 600);
        QResizeEvent sized(view.size(), QSize());
        QCoreApplication::sendEvent(&view, &sized);
        std::string script =
            std::string(echo ? "" : "stty -echo; ") + "echo REA''DY; cat > /dev/null; echo DO''NE";
        if (!view.start({"/bin/sh", {"-c", script}, {"TERM=xterm-256color"}, ""})) {
            state.SkipWithError("no terminal");
            return;
        }
        if (!bench::waitUntil([&] { return view.screenText().contains("READY"); }, 10000)) {
            state.SkipWithError("the shell did not start");
            return;
        }
        QElapsedTimer took;
        took.start();
        view.pasteText(text);
        view.send("\x04"); // end of file for cat, behind the paste
        if (!bench::waitUntil([&] { return view.screenText().contains("DONE"); }, 120000)) {
            state.SkipWithError("cat did not finish");
            return;
        }
        state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

} // namespace

BENCHMARK_CAPTURE(pasteInto, echo_on, true)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pasteInto, echo_off, false)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
