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

#include <cmath>

using namespace tarlo;

namespace {

void layOutAndDraw(benchmark::State& state, const Diagram& d) {
    RenderCLI::ensureGuiApplication();
    if (auto why = diagramTooLarge(d)) return state.SkipWithError(("refused: " + *why).c_str());
    for (auto _ : state) {
        const LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
        const double area = (laid.bounds.size.width + 100) * (laid.bounds.size.height + 100);
        const double scale = std::min(1.0, std::sqrt(4e6 / area));
        benchmark::DoNotOptimize(DiagramExport::render(d, TarloTheme(), "", ColorScheme::light, scale, laid));
    }
}

const bool registered = [] {
    for (const testing::ScaledKind& kind : testing::scaledKinds())
        for (int n : {500, 1000, 2000}) {
            std::vector<Diagram> diagrams = Tarlo::parse(kind.document(n)).diagrams();
            if (diagrams.size() != 1) continue;
            benchmark::RegisterBenchmark(
                ("BM_KindAtScale/" + std::string(kind.name) + "/" + std::to_string(n)).c_str(),
                [d = diagrams.front()](benchmark::State& state) { layOutAndDraw(state, d); })
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

} // namespace
