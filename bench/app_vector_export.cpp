// One 200-node flowchart written as PNG (drawn and encoded), SVG and PDF at scale 2, from the same
// layout: what a vector file costs beside the image.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tarlo;

namespace {

// Keeps the parsed diagram, its layout and a default theme together, so the PNG and vector
// benchmarks draw from the same data and neither parsing nor layout falls inside a timed loop.
struct Flowchart {
    Diagram diagram;
    LaidOutDiagram laid;
    TarloTheme theme;
};

// 200 nodes: twenty chains of ten, every fourth step also fed by the chain before, some
// edges labelled or dashed.
const Flowchart& flowchart() {
    // Built once, on the first call, and shared by later benchmarks. The application object comes
    // first because Qt's fonts and text drawing need one.
    static const Flowchart f = [] {
        RenderCLI::ensureGuiApplication();
        std::string s = "```mermaid\nflowchart TD\n";
        auto node = [](int chain, int step) {
            return "n" + std::to_string(chain) + "_" + std::to_string(step);
        };
        for (int c = 0; c < 20; ++c)
            for (int k = 0; k < 10; ++k) {
                s += "  " + node(c, k) + "[Step " + std::to_string(k) + " of " + std::to_string(c) + "]\n";
                // Steps 3, 6 and 9 get the dashed edge labelled "maybe", the others a plain arrow.
                // Step 0 starts its chain and has no edge into it.
                if (k > 0)
                    s += "  " + node(c, k - 1) + (k % 3 ? " --> " : " -.->|maybe| ") + node(c, k) + "\n";
                // Holds for steps 4 and 8 of each chain but the first: chain 2, step 4 gives n1_3
                // --> n2_4. That makes 38 cross edges beside the 180 within the chains.
                if (c > 0 && k > 0 && k % 4 == 0)
                    s += "  " + node(c - 1, k - 1) + " --> " + node(c, k) + "\n";
            }
        s += "```\n";
        Diagram d = Tarlo::parse(s).diagrams().at(0);
        LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
        return Flowchart{std::move(d), std::move(laid), TarloTheme{}};
    }();
    return f;
}

void BM_Png(benchmark::State& state) {
    const Flowchart& f = flowchart();
    size_t bytes = 0;
    for (auto _ : state) {
        QImage image = DiagramExport::render(f.diagram, f.theme, "", ColorScheme::light, 2, f.laid);
        bytes = size_t(encodeImage(image, OutputFormat::png, 0.9)->size());
    }
    // The size of the file from the last pass, since each pass overwrites it.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);

void BM_Vector(benchmark::State& state, OutputFormat format) {
    // Fetched ahead of the loop, so a first call that has to build the flowchart is not timed.
    const Flowchart& f = flowchart();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = size_t(
            DiagramExport::renderVector(f.diagram, f.theme, ColorScheme::light, 2, format, "Flow", f.laid)
                .size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_Vector, Svg, OutputFormat::svg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vector, Pdf, OutputFormat::pdf)->Unit(benchmark::kMillisecond);

} // namespace
