// Lint and export of the large generated document (the engine work of `tarlo lint` and
// `tarlo export-json`); whole-process figures come from timing the tool on the same text.

#include <benchmark/benchmark.h>

#include "bench/LargeDocument.h"
#include "engine/export/Linter.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/layout/CachingTextMeasurer.h"
#include "engine/layout/FontTextMeasurer.h"

namespace {

using namespace tarlo;

const std::string& sample() {
    static const std::string text = largeDocument();
    return text;
}

void Lint(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Linter::lint(sample(), std::string("/tmp"), [](const std::string&) { return true; }));
}
BENCHMARK(Lint)->Unit(benchmark::kMillisecond);

// A fresh cache each time, as one run of the command has.
void ExportJson(benchmark::State& state) {
    auto font = std::make_shared<FontTextMeasurer>();
    for (auto _ : state) {
        CachingTextMeasurer measurer(font);
        TarloExportDocument d =
            TarloExportDocument::make(sample(), LayoutConfig::defaults(), std::nullopt, measurer);
        benchmark::DoNotOptimize(
            writeJson(Json(d), {.pretty = true, .sortedKeys = true, .escapeSlash = true}));
    }
}
BENCHMARK(ExportJson)->Unit(benchmark::kMillisecond);

// The same for `tarlo export-html`: what it adds to ExportJson is the page assembly.
void ExportHtml(benchmark::State& state) {
    auto font = std::make_shared<FontTextMeasurer>();
    for (auto _ : state) {
        CachingTextMeasurer measurer(font);
        TarloExportDocument d =
            TarloExportDocument::make(sample(), LayoutConfig::defaults(), std::nullopt, measurer);
        benchmark::DoNotOptimize(TarloHTMLExporter::html(d));
    }
}
BENCHMARK(ExportHtml)->Unit(benchmark::kMillisecond);

} // namespace
