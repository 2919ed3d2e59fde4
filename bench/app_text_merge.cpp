// The merge of the user's typing with an outside edit of 20,000 changed lines, at the sizes an
// agent rewriting or growing a document produces: the line diff has no cap, so its time is the
// figure to watch.
#include "app/document/TextMerge.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>

using namespace tarlo;

namespace {

std::string lines(int n, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line(i);
    return text;
}

std::string numbered(int i) {
    return "line " + std::to_string(i) + " of the document, with a few words of prose\n";
}

// The user rewrote line 100 of the base.
std::string typedOn(const std::string& base) {
    size_t from = 0;
    for (int i = 0; i < 100; ++i) from = base.find('\n', from) + 1;
    std::string mine = base;
    return mine.insert(from, "typed ");
}

void run(benchmark::State& state, const std::string& base, const std::string& theirs) {
    const std::string mine = typedOn(base);
    for (auto _ : state) {
        std::optional<std::string> merged = mergeEdits(base, mine, theirs);
        benchmark::DoNotOptimize(merged);
    }
    state.counters["bytes"] = double(theirs.size());
}

// 20,000 lines appended to a 20,000-line document.
void BM_MergeAppend20000(benchmark::State& state) {
    std::string base = lines(20000, numbered);
    run(state, base, base + lines(20000, [](int i) { return "appended " + numbered(i); }));
}

// Every other line of a 40,000-line document rewritten (20,000 changed lines).
void BM_MergeRewriteEveryOther20000(benchmark::State& state) {
    std::string base = lines(40000, numbered);
    run(state, base,
        lines(40000, [](int i) { return i % 2 && i > 200 ? "rewritten " + numbered(i) : numbered(i); }));
}

// 20,000 lines replaced by lines that repeat (no line is unique, so no anchor helps).
void BM_MergeRepeatedLines20000(benchmark::State& state) {
    std::string base = lines(20000, numbered);
    run(state, base, lines(200, numbered) + lines(19800, [](int i) { return i % 2 ? "-\n" : "\n"; }));
}

} // namespace

BENCHMARK(BM_MergeAppend20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeRewriteEveryOther20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeRepeatedLines20000)->Unit(benchmark::kMillisecond);
