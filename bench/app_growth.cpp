// Inputs that repeat one thing many times, each drawn as the render command draws a diagram
// (layout with the font measurer, then paint) at 1x, 2x and 4x its size; the time should grow
// about as the input: labelled edges between one pair of nodes, sequence messages with labels,
// and a git graph whose commits all write the same id. And the app's window on prose documents
// of 5 to 50 MB: the seconds until it shows the document, until it has styled every card, the
// longest its main thread kept a request waiting meanwhile (and after its first answer, which
// waits for the window to be made), and its peak memory per document byte,
// which should stay the same across sizes, on the canvas and in the reading column.
#include "app/cli/ControlChannel.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/ImageLimit.h"
#include "app/draw/DrawCommands.h"
#include "app/theme/TarloTheme.h"
#include "bench/LargeDocument.h"
#include "bench/PrivateApp.h"
#include "engine/Tarlo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

using namespace tarlo;

namespace {

std::string repeated(const std::string& header, const std::string& line, int64_t n, bool numbered) {
    std::string s = header;
    for (int64_t i = 0; i < n; ++i) s += numbered ? line + std::to_string(i) + "\n" : line + "\n";
    return s;
}

void draw(benchmark::State& state, const std::string& body) {
    RenderCLI::ensureGuiApplication();
    Diagram diagram = Tarlo::parse("```mermaid\n" + body + "```\n").diagrams().front();
    TarloTheme theme;
    // A drawing past the image limit at a quarter of its size is drawn at the largest scale that
    // fits, so every size gets its figure; the scale is reported beside it.
    double scale = 0.25;
    try {
        DiagramExport::render(diagram, theme, "", ColorScheme::light, scale);
    } catch (const ExportError& e) {
        if (e.fittingScale <= 0) {
            state.SkipWithError(e.what());
            return;
        }
        scale = e.fittingScale;
    }
    for (auto _ : state) {
        QImage image = DiagramExport::render(diagram, theme, "", ColorScheme::light, scale);
        benchmark::DoNotOptimize(image);
    }
    state.counters["scale"] = scale;
    state.SetComplexityN(state.range(0));
}

void labelledEdges(benchmark::State& state) {
    draw(state, repeated("flowchart LR\n", "  A -->|has| B", state.range(0), false));
}

void sequenceMessages(benchmark::State& state) {
    draw(state, repeated("sequenceDiagram\n", "  A->>B: message ", state.range(0), true));
}

void repeatedCommitIds(benchmark::State& state) {
    draw(state, repeated("gitGraph\n", "  commit id: x", state.range(0), false));
}

// A figure of the process's /proc status ("VmHWM", "VmRSS") in bytes; 0 when unknown.
double statusBytes(qint64 pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// Clock ticks the process has run for.
long cpuTicks(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);
    return ticks;
}

void largeProseWindow(benchmark::State& state) {
    const std::string text = largeProseDocument(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        QTemporaryDir root;
        // A plain Markdown file opens in the reading column, a ".tarlo.md" one on the canvas.
        const QString doc = root.filePath(state.range(1) ? "doc.md" : "doc.tarlo.md");
        QFile file(doc);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return state.SkipWithError("cannot write the document");
        file.close();
        QProcess app;
        app.setProcessEnvironment(bench::privateAppEnvironment(root));
        QElapsedTimer timer;
        timer.start();
        app.start(QStringLiteral(TARLO_APP_BINARY), {doc});
        const std::string socket = (root.filePath("run") + "/app.tarlo.control").toStdString();
        // The window answers on its main thread: the longest wait for an answer, once it listens,
        // is about the longest the main thread was held. The first answer waits for the window to
        // be made, whatever the document: the longest after it is the document's own.
        double longestWait = 0, longestAfterFirst = 0;
        bool answered = false;
        auto ask = [&] {
            QElapsedTimer wait;
            wait.start();
            ControlChannel::Connection c = ControlChannel::connectTo(socket);
            std::string why;
            std::optional<std::string> reply = ControlChannel::exchange(c, R"({"cmd":"state"})", why);
            if (reply) {
                double waited = double(wait.elapsed()) / 1000;
                longestWait = std::max(longestWait, waited);
                if (std::exchange(answered, true)) longestAfterFirst = std::max(longestAfterFirst, waited);
            }
            return reply;
        };
        double shown = -1;
        while (shown < 0 && timer.elapsed() < 120'000) {
            if (std::optional<std::string> reply = ask();
                reply && reply->find("\"diagrams\"") != std::string::npos)
                shown = double(timer.elapsed()) / 1000;
            else
                QThread::msleep(20);
        }
        // Settled: a second in which the app ran for less than a twentieth of it, not counting
        // what answering the one request of that second cost it.
        long before = cpuTicks(app.processId());
        while (timer.elapsed() < 600'000) {
            QThread::msleep(1000);
            long now = cpuTicks(app.processId());
            if (now - before < 5) break;
            ask();
            before = cpuTicks(app.processId());
        }
        double settled = double(timer.elapsed()) / 1000;
        double peak = statusBytes(app.processId(), "VmHWM"), resident = statusBytes(app.processId(), "VmRSS");
        app.kill();
        app.waitForFinished(5000);
        if (shown < 0) return state.SkipWithError("the app never showed the document");
        state.SetIterationTime(shown);
        state.counters["settled_s"] = settled;
        state.counters["longest_wait_s"] = longestWait;
        state.counters["longest_wait_after_first_s"] = longestAfterFirst;
        state.counters["peak_per_byte"] = peak / double(text.size());
        state.counters["settled_per_byte"] = resident / double(text.size());
    }
}

} // namespace

BENCHMARK(largeProseWindow)
    ->ArgNames({"MB", "column"})
    ->ArgsProduct({{5, 10, 25, 50}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(labelledEdges)->Arg(400)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(sequenceMessages)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(repeatedCommitIds)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();
