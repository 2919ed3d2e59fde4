// Drawing the graph kinds' syntax-page examples (flowchart, sequence, class, state, ER, mind map,
// requirement, block, architecture; 270 diagrams in bench/fixtures): layout alone, and layout
// with painting as a PNG image at scale 2 and as an SVG file, per diagram.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tarlo;

namespace {

const std::vector<Diagram>& examples() {
    static const std::vector<Diagram> diagrams =
        Tarlo::parse(
            readFile(std::string(TARLO_SOURCE_DIR) + "/bench/fixtures/graph-kinds-examples.tarlo.md"))
            .diagrams();
    return diagrams;
}

void perDiagram(benchmark::State& state) {
    state.counters["per_diagram_us"] =
        benchmark::Counter(static_cast<double>(examples().size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["diagrams"] = static_cast<double>(examples().size());
}

void BM_GraphKindsLayout(benchmark::State& state) {
    for (auto _ : state) {
        CachingTextMeasurer measurer;
        for (const Diagram& d : examples())
            benchmark::DoNotOptimize(DiagramLayout::layout(d, LayoutConfig{}, measurer));
    }
    perDiagram(state);
}
BENCHMARK(BM_GraphKindsLayout)->Unit(benchmark::kMillisecond);

// Every example drawn once per iteration; a drawing past the limits is refused, as the command
// refuses it, and counts as drawn.
template <class Draw> void drawEach(benchmark::State& state, Draw draw) {
    RenderCLI::ensureGuiApplication();
    const TarloTheme theme;
    for (auto _ : state)
        for (const Diagram& d : examples()) {
            try {
                benchmark::DoNotOptimize(draw(d, theme));
            } catch (const std::exception&) {}
        }
    perDiagram(state);
}

void BM_GraphKindsPng(benchmark::State& state) {
    drawEach(state, [](const Diagram& d, const TarloTheme& theme) {
        return DiagramExport::render(d, theme, "", ColorScheme::light, 2);
    });
}
BENCHMARK(BM_GraphKindsPng)->Unit(benchmark::kMillisecond);

void BM_GraphKindsSvg(benchmark::State& state) {
    drawEach(state, [](const Diagram& d, const TarloTheme& theme) {
        return DiagramExport::renderVector(d, theme, ColorScheme::light, 1, OutputFormat::svg, "example");
    });
}
BENCHMARK(BM_GraphKindsSvg)->Unit(benchmark::kMillisecond);

} // namespace
