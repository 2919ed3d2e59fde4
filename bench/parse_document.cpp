// Whole-document parse of a large generated document: cold (every diagram parsed) and
// incremental after a one-line edit inside one diagram (one diagram parsed).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/LargeDocument.h"
#include "engine/Tarlo.h"
#include "engine/parse/IncrementalParser.h"

namespace {

using namespace tarlo;

const std::string& sample() {
    static const std::string text = largeDocument();
    return text;
}

void ColdParse(benchmark::State& state) {
    const std::string& text = sample();
    for (auto _ : state) benchmark::DoNotOptimize(Tarlo::parse(text));
    // Starts at 1 because two line feeds part three lines.
    int64_t lines = 1;
    for (char c : text) lines += c == '\n';
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["diagrams"] = static_cast<double>(Tarlo::parse(text).diagrams().size());
}
BENCHMARK(ColdParse)->Unit(benchmark::kMillisecond);

void IncrementalEdit(benchmark::State& state) {
    std::string a = sample(), b = sample();
    // The replacement has the same nine characters, so the text keeps its length. The sample must
    // contain "hello 101": if find gave npos, replace would throw std::out_of_range.
    size_t at = b.find("hello 101");
    b.replace(at, 9, "HELLO 101");
    IncrementalParser parser;
    // Untimed first parse of a, so the first timed pass, which takes b while flip is false,
    // already meets a one-line difference.
    parser.parse(a);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(flip ? a : b));
        // Alternating a and b makes each pass an edit; parsing the same text twice would measure
        // no change.
        flip = !flip;
    }
    state.counters["parsed"] = static_cast<double>(parser.lastParsed());
    state.counters["reused"] = static_cast<double>(parser.lastReused());
}
BENCHMARK(IncrementalEdit)->Unit(benchmark::kMillisecond);

} // namespace
