// The windowed app's start-up figures: a "doc" window on the showcase to its first drawn frame
// (in process, offscreen), and, against a running app, a second start handing off its file
// and `tarlo state`, each a whole process.
#include "app/canvas/DocumentCanvas.h"
#include "app/cli/ControlChannel.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "bench/BenchApplication.h"
#include "bench/PrivateApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace tarlo;

namespace {

const QString kShowcase = QString(TARLO_SOURCE_DIR) + "/examples/showcase.tarlo.md";

int windowsOpened = 0;

// Opens a "doc" window on the showcase, grabs its first frame and closes it; false when nothing
// was drawn.
bool openFirstFrame() {
    ++windowsOpened;
    auto* window = new DocWindow(kShowcase);
    window->show();
    QImage frame = window->grab().toImage();
    benchmark::DoNotOptimize(frame);
    // A ".tarlo.md" opens on the canvas: its cards stand in a laid-out area.
    const DocumentCanvas* canvas = window->content()->documentView()->documentCanvas();
    bool drawn = canvas && !canvas->contentSize().isEmpty();
    delete window;
    return drawn;
}

// The process's first window: fonts, styles and caches are made on the way, so this figure is
// apart from the warm one below.
void BM_DocWindowFirstFrameCold(benchmark::State& state) {
    bench::ensureApplication("bench_app_shell");
    for (auto _ : state) {
        if (windowsOpened > 0) {
            state.SkipWithError("not the process's first window (run this benchmark alone or first)");
            return;
        }
        if (!openFirstFrame()) state.SkipWithError("nothing drawn");
    }
}
BENCHMARK(BM_DocWindowFirstFrameCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// Later windows, after one has been opened and closed.
void BM_DocWindowFirstFrameWarm(benchmark::State& state) {
    bench::ensureApplication("bench_app_shell");
    if (windowsOpened == 0) openFirstFrame();
    for (auto _ : state)
        if (!openFirstFrame()) state.SkipWithError("nothing drawn");
}
BENCHMARK(BM_DocWindowFirstFrameWarm)->Unit(benchmark::kMillisecond);

// A running app in a private runtime folder.
struct RunningApp {
    QTemporaryDir root;
    QProcessEnvironment env = bench::privateAppEnvironment(root);
    QProcess process;

    ~RunningApp() {
        process.kill();
        process.waitForFinished(5000);
    }
    // Starts the app on the showcase; milliseconds until its socket answers "state".
    qint64 start() {
        QElapsedTimer timer;
        timer.start();
        process.setProcessEnvironment(env);
        process.start(TARLO_BINARY, {kShowcase});
        std::string socket = (root.filePath("run") + "/app.tarlo.control").toStdString();
        for (;;) {
            ControlChannel::Connection c = ControlChannel::connectTo(socket);
            std::string why;
            if (std::optional<std::string> reply = ControlChannel::exchange(c, R"({"cmd":"state"})", why);
                reply && reply->find("\"diagrams\"") != std::string::npos)
                return timer.elapsed();
            if (timer.elapsed() > 10000) return -1;
            QThread::msleep(2);
        }
    }
    int run(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TARLO_BINARY, args);
        p.waitForFinished(10000);
        return p.exitCode();
    }
};

void BM_ProcessStartToDocumentShown(benchmark::State& state) {
    for (auto _ : state) {
        RunningApp running;
        qint64 ms = running.start();
        if (ms < 0) state.SkipWithError("the app never answered");
        state.SetIterationTime(static_cast<double>(ms) / 1000);
    }
}
BENCHMARK(BM_ProcessStartToDocumentShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondStartHandsOff(benchmark::State& state) {
    RunningApp running;
    if (running.start() < 0) state.SkipWithError("the app never answered");
    for (auto _ : state)
        if (running.run({kShowcase}) != 0) state.SkipWithError("hand-off failed");
}
BENCHMARK(BM_SecondStartHandsOff)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StateCommand(benchmark::State& state) {
    RunningApp running;
    if (running.start() < 0) state.SkipWithError("the app never answered");
    for (auto _ : state)
        if (running.run({"state"}) != 0) state.SkipWithError("state failed");
}
BENCHMARK(BM_StateCommand)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
