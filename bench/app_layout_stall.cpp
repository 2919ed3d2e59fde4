// The main thread's longest stall while a canvas opens a document of large diagrams: what setting
// the document costs it, then the longest turn of its event loop until every card has its layout,
// in wall time and in the main thread's processor time (which a loaded machine does not inflate).
// Layouts of large diagrams run on workers, so neither should grow with the diagrams.
#include "BenchApplication.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "engine/Tarlo.h"
#include "tests/support/ScaledDiagrams.h"
#include "tests/support/ThreadTime.h"

#include <benchmark/benchmark.h>

#include <QGraphicsRectItem>
#include <QThread>

#include <algorithm>

using namespace tarlo;

namespace {

bool anyLayingOut(DocumentCanvas& canvas) {
    for (size_t i = 0; i < canvas.document().blocks.size(); ++i)
        if (auto* card = dynamic_cast<DiagramCard*>(canvas.card(int(i))); card && card->layingOut())
            return true;
    return false;
}

void openDocument(benchmark::State& state, const std::string& text) {
    bench::ensureApplication("bench_app_layout_stall");
    const auto document = std::make_shared<const TarloDocument>(Tarlo::parse(text));
    double opening = 0, longest = 0, landed = 0, openingCpu = 0, longestCpu = 0;
    for (auto _ : state) {
        QGraphicsRectItem root;
        DocumentCanvas canvas(&root, nullptr);
        QElapsedTimer clock, all;
        all.start();
        clock.start();
        double cpu = testing::threadSeconds();
        canvas.setDocument(document);
        opening = std::max(opening, clock.nsecsElapsed() / 1e6);
        openingCpu = std::max(openingCpu, (testing::threadSeconds() - cpu) * 1e3);
        longest = std::max(longest, opening);
        longestCpu = std::max(longestCpu, openingCpu);
        while (anyLayingOut(canvas)) {
            clock.restart();
            cpu = testing::threadSeconds();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, clock.nsecsElapsed() / 1e6);
            longestCpu = std::max(longestCpu, (testing::threadSeconds() - cpu) * 1e3);
            QThread::msleep(1); // the loop's idle time is no stall
        }
        landed = all.nsecsElapsed() / 1e6;
    }
    state.counters["opening_ms"] = opening;
    state.counters["longest_stall_ms"] = longest;
    state.counters["opening_cpu_ms"] = openingCpu;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    state.counters["laid_out_ms"] = landed;
}

std::string kind(const char* name, int n) {
    for (const testing::ScaledKind& k : testing::scaledKinds())
        if (k.name == std::string(name)) return k.document(n);
    return {};
}

void BM_OpenArchitectureMap4000(benchmark::State& state) {
    openDocument(state, "# Services\n\n" + testing::architectureMap(4000 / 21));
}
BENCHMARK(BM_OpenArchitectureMap4000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenFlowchart5000(benchmark::State& state) {
    openDocument(state, "# Flow\n\n" + kind("flowchart", 5000));
}
BENCHMARK(BM_OpenFlowchart5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Many large diagrams at once: each lays out on a worker of its own.
void BM_OpenTwentyLargeDiagrams(benchmark::State& state) {
    std::string text = "# Many\n\n";
    for (int i = 0; i < 20; ++i) text += kind(i % 2 ? "flowchart with long edges" : "state", 1000) + "\n";
    openDocument(state, text);
}
BENCHMARK(BM_OpenTwentyLargeDiagrams)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
