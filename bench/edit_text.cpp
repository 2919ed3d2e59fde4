// Source edits on the large generated document: a pos write, a prose replacement (which
// rescans the document) and a 100-cell paste into a 1,000-row table.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "LargeDocument.h"
#include "engine/edit/TarloEdit.h"
#include "engine/parse/MarkdownScanner.h"

using namespace tarlo;

namespace {

const std::string& document() {
    static const std::string text = largeDocument();
    return text;
}

int64_t lineOf(const std::string& text, std::string_view needle) {
    size_t at = text.find(needle);
    return 1 + static_cast<int64_t>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

void BM_PosWrite(benchmark::State& state) {
    const std::string& text = document();
    // A diagram in the middle of the document, past 5,000 lines.
    int64_t body = lineOf(text, "flowchart LR\n  A100[");
    // An unchanged text means the position was not written. The benchmark is then skipped, since
    // the loop would time a call that does nothing.
    if (TarloEdit::setNodePosition(text, body, "B100", 12.5, 40) == text) state.SkipWithError("no write");
    for (auto _ : state) benchmark::DoNotOptimize(TarloEdit::setNodePosition(text, body, "B100", 12.5, 40));
}
BENCHMARK(BM_PosWrite)->Unit(benchmark::kMillisecond);

void BM_ReplaceProse(benchmark::State& state) {
    const std::string& text = document();
    int64_t line = lineOf(text, "## Section 100\n");
    // Tried once before the loop, so that a line with no prose block there ends in an error and
    // not in a misleadingly fast figure.
    if (!TarloEdit::replaceProse(text, line, "x")) state.SkipWithError("no prose block");
    for (auto _ : state)
        benchmark::DoNotOptimize(TarloEdit::replaceProse(text, line, "## Renamed section\n"));
}
BENCHMARK(BM_ReplaceProse)->Unit(benchmark::kMillisecond);

void BM_PasteIntoLargeTable(benchmark::State& state) {
    std::string text = document() + "\n";
    // Must be counted before the table is added: the text ends in a newline here, so the next line
    // is the table's header.
    int64_t header = 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
    text += "| Name | Qty | Due |\n|---|---|---|\n";
    for (int r = 0; r < 1000; ++r)
        text += "| row " + std::to_string(r) + " | " + std::to_string(r) + " | x |\n";
    for (auto _ : state) {
        // Each pass starts from the table without the paste. The copy is part of the timed work.
        std::string current = text;
        // Fills three columns row by row, each call working on the text the last one returned.
        // Cell 0 goes to row 400, column 0, and cell 99 to row 433, column 0.
        for (int cell = 0; cell < 100; ++cell)
            current = TarloEdit::setTableCell(current, header, 400 + cell / 3, cell % 3, "pasted");
        if (current == text) state.SkipWithError("no cell written");
        benchmark::DoNotOptimize(current);
    }
}
BENCHMARK(BM_PasteIntoLargeTable)->Unit(benchmark::kMillisecond);

} // namespace
