// Every kind at 500, 1,000 and 2,000 statements, parsed beforehand: one layout and one drawing of
// the whole diagram at a scale that keeps the image to a few million pixels. The growth exponent
// of a kind is log2 of its time at 2,000 over its time at 1,000.
#include "app/diagram/DiagramExport.h"
#include "app/draw/DrawCommands.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"
#include "tests/support/ScaledDiagrams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace tarlo;

namespace {

// The whole drawing at a scale that keeps the image to a few million pixels and within the
// largest side an image may have.
double scaleFor(const LaidOutDiagram& laid) {
    const double width = laid.bounds.size.width + 100, height = laid.bounds.size.height + 100;
    return std::min({1.0, std::sqrt(4e6 / (width * height)), 16000 / std::max(width, height)});
}

void layOutAndDraw(benchmark::State& state, const std::string& document) {
    RenderCLI::ensureGuiApplication();
    // Parsed here rather than when the benchmarks are registered, before the parser's own
    // tables may be set up.
    const std::vector<Diagram> diagrams = Tarlo::parse(document).diagrams();
    if (diagrams.size() != 1) return state.SkipWithError("not one diagram");
    const Diagram& d = diagrams.front();
    if (auto why = diagramTooLarge(d)) return state.SkipWithError(("refused: " + *why).c_str());
    for (auto _ : state) {
        const LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
        benchmark::DoNotOptimize(
            DiagramExport::render(d, TarloTheme(), "", ColorScheme::light, scaleFor(laid), laid));
    }
}

const bool registered = [] {
    for (const testing::ScaledKind& kind : testing::scaledKinds())
        for (int n : {500, 1000, 2000})
            benchmark::RegisterBenchmark(
                ("BM_KindAtScale/" + std::string(kind.name) + "/" + std::to_string(n)).c_str(),
                [document = kind.document(n)](benchmark::State& state) { layOutAndDraw(state, document); })
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
