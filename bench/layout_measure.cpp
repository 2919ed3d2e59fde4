// Throughput of the platform measurer on one-line texts: bare (cold: every text shaped) and
// behind the caching measurer (warm: every text already in the table), on 1 and 8 threads.

#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarlo;

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const char* words[] = {"Order", "service", "retry", "payment", "queue", "Gateway", "check", "user"};
        std::vector<std::string> out;
        for (int i = 0; i < 4096; ++i)
            out.push_back(std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i));
        return out;
    }();
    return all;
}

void oneLine(benchmark::State& state, const TextMeasuring& m) {
    const auto& all = texts();
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.size(all[i % all.size()], MeasuredFont::nodeBody));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FontMeasurerCold(benchmark::State& state) {
    static FontTextMeasurer measurer;
    oneLine(state, measurer);
}
BENCHMARK(BM_FontMeasurerCold)->Threads(1)->Threads(8)->UseRealTime();

void BM_CachingMeasurerWarm(benchmark::State& state) {
    static CachingTextMeasurer measurer = [] {
        CachingTextMeasurer m(std::make_shared<FontTextMeasurer>());
        for (const auto& t : texts()) m.size(t, MeasuredFont::nodeBody);
        return m;
    }();
    oneLine(state, measurer);
}
BENCHMARK(BM_CachingMeasurerWarm)->Threads(1)->Threads(8)->UseRealTime();

void BM_FontMeasurerWrapped(benchmark::State& state) {
    static FontTextMeasurer measurer;
    const std::string text =
        "a label long enough to wrap over a few lines at the edge label width of the layouts";
    for (auto _ : state) benchmark::DoNotOptimize(measurer.size(text, MeasuredFont::edgeLabel, 197));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FontMeasurerWrapped);

} // namespace
