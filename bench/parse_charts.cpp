// Large gantt and diff bodies: scheduling must stay near linear in tasks, and word highlights
// linear in paired lines (each pair bounded by 400 tokens).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/parse/DiffParser.h"
#include "engine/parse/GanttParser.h"

using namespace tarlo;

namespace {

// Every task waits on the one written below it, so a pass in line order settles one task.
std::vector<std::string> reversedGantt(int tasks) {
    std::vector<std::string> body{"gantt", "dateFormat YYYY-MM-DD", "section Build"};
    for (int i = 0; i < tasks - 1; ++i)
        body.push_back("Task " + std::to_string(i) + ": t" + std::to_string(i) + ", after t" +
                       std::to_string(i + 1) + ", 2d");
    body.push_back("Task " + std::to_string(tasks - 1) + ": t" + std::to_string(tasks - 1) +
                   ", 2024-01-01, 1d");
    return body;
}

// One hunk of n removed lines followed by n added lines, each of 400 tokens. The first word
// changes, so no common prefix shortens the comparison (the worst case).
std::vector<std::string> pairedDiff(int pairs) {
    auto text = [](int line, const char* changed) {
        std::string s = std::string(changed) + " ";
        for (int w = 0; w < 199; ++w) s += "word" + std::to_string((line + w) % 97) + " ";
        return s;
    };
    std::vector<std::string> body{"@@ -1," + std::to_string(pairs) + " +1," + std::to_string(pairs) + " @@"};
    for (int i = 0; i < pairs; ++i) body.push_back("-" + text(i, "before"));
    for (int i = 0; i < pairs; ++i) body.push_back("+" + text(i, "after"));
    return body;
}

void BM_GanttReversedAfterChain(benchmark::State& state) {
    auto body = reversedGantt(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(GanttParser::parse(body));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GanttReversedAfterChain)
    ->RangeMultiplier(2)
    ->Range(250, 4000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_DiffPairedLines(benchmark::State& state) {
    auto body = pairedDiff(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(DiffParser::parse(body));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DiffPairedLines)
    ->RangeMultiplier(2)
    ->Range(125, 1000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
