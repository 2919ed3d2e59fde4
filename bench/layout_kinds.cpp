// Per-kind layouts on large diagrams: a long sequence, a wide mind map, a long table and diff.

#include "engine/layout/kinds/DiffLayout.h"
#include "engine/layout/kinds/MindMapLayout.h"
#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/layout/kinds/TableLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <benchmark/benchmark.h>

using namespace tarlo;

namespace {

// 1,000 labelled messages among eight participants, a note every 20 and a loop every 50.
Diagram sequenceDiagram() {
    Diagram d;
    d.kind = DiagramKind::sequence;
    for (int i = 0; i < 8; ++i)
        d.nodes.push_back(Node::make("P" + std::to_string(i), std::nullopt, NodeShape::participant));
    for (int i = 0; i < 1000; ++i) {
        Edge e = Edge::make("P" + std::to_string(i % 8), "P" + std::to_string((i * 3 + 1) % 8), i);
        e.label = "request " + std::to_string(i) + " with a longer payload description";
        d.edges.push_back(e);
        if (i % 20 == 0)
            d.notes.push_back(
                {"n" + std::to_string(i), "checks the **token** first", {e.from}, NotePlacement::rightOf, i});
        if (i % 50 == 0) {
            SequenceFrame f;
            f.id = "f" + std::to_string(i);
            f.sections = {{"retry", i}, {"else", i + 5}};
            f.endEdge = i + 10;
            d.frames.push_back(f);
        }
    }
    d.sequenceBands = {{"Setup", std::nullopt, std::nullopt, 0, std::nullopt},
                       {"Work", std::nullopt, std::nullopt, 500, std::nullopt}};
    return d;
}

// 2,000 topics: eight branches, each a tree of fan-out five.
Diagram mindMapDiagram() {
    Diagram d;
    d.kind = DiagramKind::mindMap;
    d.nodes.push_back(Node::make("root", "Product roadmap"));
    for (int i = 1; i < 2000; ++i) {
        int parent = i <= 8 ? 0 : (i - 9) / 5 + 1;
        std::string id = "t" + std::to_string(i), from = parent == 0 ? "root" : "t" + std::to_string(parent);
        d.nodes.push_back(Node::make(id, "Topic number " + std::to_string(i)));
        d.edges.push_back(Edge::make(from, id, i));
    }
    return d;
}

Diagram tableDiagram() {
    Diagram d;
    d.kind = DiagramKind::table;
    TableData t;
    t.columns = {{"Name"}, {"Status"}, {"Cost"}, {"Owner"}, {"Notes"}};
    for (int i = 0; i < 5000; ++i)
        t.rows.push_back({"Item " + std::to_string(i), i % 3 ? "open" : "done",
                          "$" + std::to_string(i * 7 % 1000), "person" + std::to_string(i % 40),
                          "a note of some length for row " + std::to_string(i)});
    d.table = t;
    d.tableCellRules =
        std::vector<TableCellRule>{{"status", TableCellRule::Comparison::equals, "done", "green"},
                                   {"cost", TableCellRule::Comparison::greaterThan, "500", "red"}};
    return d;
}

// One file of 10,000 lines: runs of context with a changed pair every 25 lines.
Diagram diffDiagram(bool split) {
    Diagram d;
    d.kind = DiagramKind::diff;
    DiffFile file;
    file.oldPath = file.newPath = "src/engine.cpp";
    DiffHunk hunk{"@@ -1,10000 +1,10000 @@", {}};
    for (int i = 0; i < 10000; ++i) {
        std::string text = "    value = compute(" + std::to_string(i) + ", options);";
        DiffLineKind kind = i % 25 == 0   ? DiffLineKind::remove
                            : i % 25 == 1 ? DiffLineKind::add
                                          : DiffLineKind::context;
        DiffLine line{kind, i, i, text, {}};
        if (kind != DiffLineKind::context) line.highlights = {{12, 7}};
        hunk.lines.push_back(line);
    }
    file.hunks.push_back(hunk);
    d.diff = DiffData{{file}, split, 3};
    return d;
}

void BM_Sequence1000Messages(benchmark::State& state) {
    Diagram d = sequenceDiagram();
    HeuristicTextMeasurer m;
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagramLayout::layoutSequence(d, {.config = LayoutConfig{}, .measurer = m}));
}
BENCHMARK(BM_Sequence1000Messages)->Unit(benchmark::kMillisecond);

// As the app measures: a fresh cache over the font measurer for every layout.
void BM_Sequence1000MessagesFontMeasurer(benchmark::State& state) {
    Diagram d = sequenceDiagram();
    for (auto _ : state) {
        CachingTextMeasurer m;
        benchmark::DoNotOptimize(DiagramLayout::layoutSequence(d, {.config = LayoutConfig{}, .measurer = m}));
    }
}
BENCHMARK(BM_Sequence1000MessagesFontMeasurer)->Unit(benchmark::kMillisecond);

void BM_MindMap2000Nodes(benchmark::State& state) {
    Diagram d = mindMapDiagram();
    HeuristicTextMeasurer m;
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagramLayout::layoutMindMap(d, {.config = LayoutConfig{}, .measurer = m}));
}
BENCHMARK(BM_MindMap2000Nodes)->Unit(benchmark::kMillisecond);

void BM_Table5000Rows(benchmark::State& state) {
    Diagram d = tableDiagram();
    HeuristicTextMeasurer m;
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagramLayout::layoutTable(d, {.config = LayoutConfig{}, .measurer = m}));
}
BENCHMARK(BM_Table5000Rows)->Unit(benchmark::kMillisecond);

void BM_Diff10000Lines(benchmark::State& state) {
    Diagram d = diffDiagram(state.range(0) != 0);
    HeuristicTextMeasurer m;
    for (auto _ : state)
        benchmark::DoNotOptimize(DiffLayout::layout(d, {.config = LayoutConfig{}, .measurer = m}));
}
BENCHMARK(BM_Diff10000Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
