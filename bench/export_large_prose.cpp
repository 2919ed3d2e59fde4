// `tarlo export-json`, `tarlo export-html` and `tarlo lint` of prose documents of 5 to 50 MB:
// the engine work of each command, which should grow in proportion to the document (a steady
// bytes_per_second across sizes; the fitted complexity is printed after each family).

#include <benchmark/benchmark.h>

#include "bench/LargeDocument.h"
#include "engine/export/Linter.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <map>

namespace {

using namespace tarlo;

// Makes each size once and keeps it for the other benchmarks. The returned reference stays valid
// as sizes are added, because a std::map does not move its elements.
const std::string& prose(int64_t megabytes) {
    static std::map<int64_t, std::string> made;
    // Adds an empty string only when the size is new, and fresh tells whether it still has to be
    // filled.
    auto [it, fresh] = made.try_emplace(megabytes);
    // The shift turns megabytes into bytes: 5 becomes 5,242,880.
    if (fresh) it->second = largeProseDocument(static_cast<size_t>(megabytes) << 20);
    return it->second;
}

// The measurer and its cache are new on each call, so no export gains from widths measured by an
// earlier one.
TarloExportDocument exported(const std::string& text) {
    CachingTextMeasurer measurer(std::make_shared<FontTextMeasurer>());
    return TarloExportDocument::make(text, LayoutConfig::defaults(), std::nullopt, measurer);
}

// Call it after the loop, when the iteration count is final. The text's size serves twice, for
// bytes per second and as the N of the complexity fit.
void finish(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void ExportJson(benchmark::State& state) {
    const std::string& text = prose(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            writeExportJson(exported(text), {.pretty = true, .sortedKeys = true, .escapeSlash = true}));
    finish(state, text);
}

void ExportHtml(benchmark::State& state) {
    const std::string& text = prose(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(TarloHTMLExporter::html(exported(text)));
    finish(state, text);
}

void Lint(benchmark::State& state) {
    const std::string& text = prose(state.range(0));
    // The callback answers true whatever it is asked, so it adds no file access to the figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Linter::lint(text, std::string("/tmp"), [](const std::string&) { return true; }));
    finish(state, text);
}

// Starts without an arrow, because it is written after one in the registrations below. The
// arguments are megabytes, which prose takes.
#define TARLO_SIZES Arg(5)->Arg(10)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity()
BENCHMARK(ExportJson)->TARLO_SIZES;
BENCHMARK(ExportHtml)->TARLO_SIZES;
BENCHMARK(Lint)->TARLO_SIZES;

} // namespace
