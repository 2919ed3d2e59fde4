// Lint and export of the large generated document (the engine work of `tarlo lint` and
// `tarlo export-json`); whole-process figures come from timing the tool on the same text.

#include <benchmark/benchmark.h>

#include "bench/LargeDocument.h"
#include "engine/export/Linter.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"

namespace {

using namespace tarlo;

const std::string& sample() {
    static const std::string text = largeDocument();
    return text;
}

const std::string& everyKind() {
    static const std::string text = everyKindDocument();
    return text;
}

using Document = const std::string& (*)();

void Lint(benchmark::State& state, Document document) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Linter::lint(document(), std::string("/tmp"), [](const std::string&) { return true; }));
}
BENCHMARK_CAPTURE(Lint, large, sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lint, everyKind, everyKind)->Unit(benchmark::kMillisecond);

// A fresh cache each time, as one run of the command has.
void ExportJson(benchmark::State& state, Document document) {
    auto font = std::make_shared<FontTextMeasurer>();
    for (auto _ : state) {
        CachingTextMeasurer measurer(font);
        TarloExportDocument d =
            TarloExportDocument::make(document(), LayoutConfig::defaults(), std::nullopt, measurer);
        benchmark::DoNotOptimize(
            writeJson(Json(d), {.pretty = true, .sortedKeys = true, .escapeSlash = true}));
    }
}
BENCHMARK_CAPTURE(ExportJson, large, sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportJson, everyKind, everyKind)->Unit(benchmark::kMillisecond);

// The same for `tarlo export-html`: what it adds to ExportJson is the page assembly.
void ExportHtml(benchmark::State& state, Document document) {
    auto font = std::make_shared<FontTextMeasurer>();
    for (auto _ : state) {
        CachingTextMeasurer measurer(font);
        TarloExportDocument d =
            TarloExportDocument::make(document(), LayoutConfig::defaults(), std::nullopt, measurer);
        benchmark::DoNotOptimize(TarloHTMLExporter::html(d));
    }
}
BENCHMARK_CAPTURE(ExportHtml, large, sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportHtml, everyKind, everyKind)->Unit(benchmark::kMillisecond);

} // namespace
