// Sequence parsing must stay linear in the number of messages.
#include "engine/parse/SequenceParser.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A realistic body: a handful of participants, activations, notes and nested fragments.
std::string cat(std::initializer_list<std::string_view> parts) {
    // The views may point at temporaries such as std::to_string results, which live until the
    // calling expression ends; the joined text is a copy.
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

std::vector<std::string> sequenceBody(int messages) {
    std::vector<std::string> lines{"sequenceDiagram", "    autonumber", "    actor U as User",
                                   "    participant A as \"API gateway\""};
    for (int i = 0; i < messages; ++i) {
        const std::string n = std::to_string(i);
        const std::string from = cat({"S", std::to_string(i % 7)});
        // Steps of 1 modulo 7 and 3 modulo 11 vary the pairs: message 2 goes from S2 to S7, while
        // message 5 goes from S5 to itself.
        const std::string to = cat({"S", std::to_string((i * 3 + 1) % 11)});
        // The order of these pushes keeps the fragments nested: the loop opens before its first
        // alt, and message 49 closes the alt before the loop. The count must be a multiple of 50
        // for every fragment to close.
        if (i % 50 == 0) lines.push_back(cat({"    loop batch ", n}));
        if (i % 10 == 0) lines.push_back("    alt ok");
        lines.push_back(cat({"    ", from, "->>+", to, ": request ", n, "<br/>payload"}));
        if (i % 10 == 5) lines.push_back("    else retry");
        if (i % 10 == 9) lines.push_back("    end");
        if (i % 25 == 0) lines.push_back(cat({"    Note over ", from, ",", to, ": checkpoint"}));
        if (i % 50 == 49) lines.push_back("    end");
    }
    return lines;
}

void BM_ParseSequence(benchmark::State& state) {
    const auto lines = sequenceBody(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tarlo::SequenceParser::parse(lines));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseSequence)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

} // namespace
