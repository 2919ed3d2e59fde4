// Every diagram reader on one line of 1 MB and on 20,000 lines, and lint on the same bodies:
// readers grow with their input, so both figures stay near each other per kind.

#include <benchmark/benchmark.h>

#include "engine/export/Linter.h"
#include "engine/parse/DiagramDispatch.h"
#include "tests/support/LongLines.h"

namespace {

using namespace tarlo;

constexpr size_t kLineBytes = 1024 * 1024;
constexpr size_t kManyLines = 20'000;

// The body's long line written again as 20,000 short ones of about 50 bytes.
std::vector<std::string> manyLines(const longlines::LongBody& kind) {
    std::vector<std::string> body = kind.body(48);
    const std::string line = body.back();
    body.pop_back();
    body.insert(body.end(), kManyLines, line);
    return body;
}

std::string fenced(const std::vector<std::string>& body) {
    std::string text = "# Long\n\n```mermaid\n";
    for (const std::string& line : body) text += line + "\n";
    return text + "```\n";
}

void Read(benchmark::State& state, const std::vector<std::string>& body) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseDiagramBody(body));
        benchmark::DoNotOptimize(lineReports(body));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fenced(body).size()));
}

void Lint(benchmark::State& state, const std::string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Linter::lint(text, std::nullopt, [](const std::string&) { return true; }));
}

const bool registered = [] {
    for (const longlines::LongBody& kind : longlines::longBodies()) {
        const std::vector<std::string> oneLine = kind.body(kLineBytes), lines = manyLines(kind);
        const std::string name = kind.name;
        benchmark::RegisterBenchmark(("Read/oneLine/" + name).c_str(), Read, oneLine)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Read/manyLines/" + name).c_str(), Read, lines)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Lint/oneLine/" + name).c_str(), Lint, fenced(oneLine))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Lint/manyLines/" + name).c_str(), Lint, fenced(lines))
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
