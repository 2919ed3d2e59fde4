// The tool's share of "tarlo state" for a document with 10^3 to 10^5 comments: the app's one-line
// reply decoded and printed pretty, sorted and escaped for the terminal.
#include "app/cli/ControlCommand.h"
#include "engine/text/Json.h"

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>

using namespace tarlo;

namespace {

// A state reply as the app writes it: the window, its document and diagram, and one line per comment.
std::string stateReply(size_t comments) {
    std::string text = R"({"ok":true,"window":"456C9B39-C410-4834-BDA0-D150752569C3","document":{"path":)"
                       R"("/home/u/doc/plan.tarlo.md","name":"plan","title":null},"diagrams":[{"index":0,)"
                       R"("kind":"flowchart","title":null,"nodes":[)";
    for (char id = 'A'; id <= 'G'; ++id)
        text += std::string(id == 'A' ? "" : ",") + "{\"id\":\"" + id + "\",\"label\":\"Step " + id +
                "\",\"hasHint\":false}";
    text += R"(],"groups":[]}],"viewport":{"scale":1,"panX":104,"panY":20},"documentScroll":{"ready":false,)"
            R"("running":false,"offsetY":0,"maximumOffsetY":0,"latestPerformance":null},"comments":[)";
    for (size_t i = 0; i < comments; ++i)
        text += std::string(i ? "," : "") + "{\"number\":" + std::to_string(i + 1) +
                R"(,"text":"Why is this step here?","anchor":"plan.tarlo.md:7 [A \"Collect\"]"})";
    return text + "]}";
}

// A terminal that takes everything at once.
struct Discard : std::streambuf {
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int c) override { return c; }
};

void BM_PrintStateReply(benchmark::State& state) {
    const std::string reply = stateReply(size_t(state.range(0)));
    Discard discard;
    std::ostream out(&discard);
    for (auto _ : state) {
        std::optional<bool> ok = RenderCLI::printReply(reply, out);
        if (!ok || !*ok) state.SkipWithError("the reply did not print");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * reply.size()));
    state.counters["bytes"] = double(reply.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrintStateReply)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same through a value read whole and written again, for comparison.
void BM_ReadAndWriteStateReply(benchmark::State& state) {
    const std::string reply = stateReply(size_t(state.range(0)));
    for (auto _ : state) {
        std::string text =
            writeJson(readJson(reply), {.pretty = true, .sortedKeys = true, .escapeControls = true});
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * reply.size()));
}
BENCHMARK(BM_ReadAndWriteStateReply)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace
