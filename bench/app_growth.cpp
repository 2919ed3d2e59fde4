// Inputs that repeat one thing many times, each drawn as the render command draws a diagram
// (layout with the font measurer, then paint) at 1x, 2x and 4x its size; the time should grow
// about as the input: labelled edges between one pair of nodes, sequence messages with labels,
// and a git graph whose commits all write the same id.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/ImageLimit.h"
#include "app/draw/DrawCommands.h"
#include "app/theme/TarloTheme.h"
#include "engine/Tarlo.h"

#include <benchmark/benchmark.h>

#include <string>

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

} // namespace

BENCHMARK(labelledEdges)->Arg(400)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(sequenceMessages)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(repeatedCommitIds)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();
