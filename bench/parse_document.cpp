// Whole-document parse of a large generated document: cold (every diagram parsed) and
// incremental after a one-line edit inside one diagram (one diagram parsed).

#include <benchmark/benchmark.h>

#include <string>

#include "engine/parse/IncrementalParser.h"
#include "engine/parse/Tarlo.h"

namespace {

using namespace tarlo;

// One of several diagram kinds, a companion block now and then, and prose around them.
std::string diagram(int i) {
    std::string n = std::to_string(i);
    switch (i % 5) {
    case 0:
        return "```mermaid\nflowchart LR\n  A" + n + "[Start] -->|go| B" + n + "{Check}\n  B" + n + " --> C" +
               n + "((Done))\n  C" + n + " --> D" + n + "\n  style A" + n +
               " fill:#f9f\n```\n```tarlo\npos A" + n + " x=10 y=20\ncard x=" + n + " y=80\n```\n";
    case 1:
        return "```mermaid\nsequenceDiagram\n  A->>B: hello " + n +
               "\n  loop Every minute\n    B-->>A: ok\n  end\n```\n"
               "```tarlo\nphase Setup: A->>B color: #dbeafe\nframe loop color: #fee\n```\n";
    case 2:
        return "| Name | Qty | Due |\n|:--|--:|:-:|\n| a" + n +
               " | 1 | 2024-01-02 |\n| b | 2 | 2024-01-03 |\n"
               "| c | 3 | 2024-01-04 |\n```tarlo\ntablewidths 120 80 90\ncellstyle Qty > 1: gold\n```\n";
    case 3:
        return "```mermaid\npie title Pets " + n +
               "\n  \"Dogs\" : 386\n  \"Cats\" : 85\n  \"Rats\" : 15\n```\n";
    default:
        return "```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n  section S" + n +
               "\n  One :a1, 2024-01-01, 3d\n  Two :after a1, 2d\n```\n";
    }
}

// About 10,000 lines with 200 diagrams and tables between runs of prose.
std::string document() {
    std::string text = "---\ntitle: Benchmark\n---\n";
    for (int i = 0; i < 200; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n";
        for (int p = 0; p < 36; ++p)
            text += "Prose line " + std::to_string(p) + " with *some* `code` and words.\n";
        text += "\n" + diagram(i) + "\n";
    }
    return text;
}

const std::string& sample() {
    static const std::string text = document();
    return text;
}

void ColdParse(benchmark::State& state) {
    const std::string& text = sample();
    for (auto _ : state) benchmark::DoNotOptimize(Tarlo::parse(text));
    int64_t lines = 1;
    for (char c : text) lines += c == '\n';
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["diagrams"] = static_cast<double>(Tarlo::parse(text).diagrams().size());
}
BENCHMARK(ColdParse)->Unit(benchmark::kMillisecond);

void IncrementalEdit(benchmark::State& state) {
    std::string a = sample(), b = sample();
    size_t at = b.find("hello 101");
    b.replace(at, 9, "HELLO 101");
    IncrementalParser parser;
    parser.parse(a);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(flip ? a : b));
        flip = !flip;
    }
    state.counters["parsed"] = static_cast<double>(parser.lastParsed());
    state.counters["reused"] = static_cast<double>(parser.lastReused());
}
BENCHMARK(IncrementalEdit)->Unit(benchmark::kMillisecond);

} // namespace
