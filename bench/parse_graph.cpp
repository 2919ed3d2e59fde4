// Parse times of long flowchart chains (one step per line, and one chain on a single line) and
// of a long class diagram; each should grow linearly with the step count.
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GraphParser.h"

#include <benchmark/benchmark.h>

namespace {

// Every line but the last targets the node that the next line starts from, which joins them into
// one chain: 2 steps give n0[Step 0] -->|go| n1 and n1[Step 1] -->|go| n2. The last node, n2 here,
// gets no label.
std::vector<std::string> chainLines(int64_t steps) {
    std::vector<std::string> lines = {"flowchart LR"};
    for (int64_t i = 0; i < steps; ++i)
        lines.push_back("n" + std::to_string(i) + "[Step " + std::to_string(i) + "] -->|go| n" +
                        std::to_string(i + 1));
    return lines;
}

std::vector<std::string> chainOneLine(int64_t steps) {
    std::string line = "n0";
    // Runs from 1 through steps, since n0 already stands on the line; 2 steps give n0 -- go -->
    // n1["Step 1"] -- go --> n2["Step 2"].
    for (int64_t i = 1; i <= steps; ++i)
        line += " -- go --> n" + std::to_string(i) + "[\"Step " + std::to_string(i) + "\"]";
    return {"flowchart LR", line};
}

void BM_FlowchartChainLines(benchmark::State& state) {
    const auto lines = chainLines(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(tarlo::FlowchartParser::parse(lines));
    // The step count is the N that Complexity() fits the timings against.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FlowchartChainLines)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_FlowchartChainOneLine(benchmark::State& state) {
    const auto lines = chainOneLine(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(tarlo::FlowchartParser::parse(lines));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FlowchartChainOneLine)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ClassDiagram(benchmark::State& state) {
    std::vector<std::string> lines = {"classDiagram"};
    // Four lines per class, so 1000 gives 4001 with the heading. Each class is linked to the next,
    // and the last link names a class with no block of its own, C1000 here.
    for (int64_t i = 0; i < state.range(0); ++i) {
        lines.push_back("class C" + std::to_string(i) + " {");
        lines.push_back("  +int field");
        lines.push_back("}");
        lines.push_back("C" + std::to_string(i) + " <|-- C" + std::to_string(i + 1) + " : extends");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tarlo::GraphParser::parse(lines, tarlo::DiagramKind::classDiagram));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClassDiagram)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
