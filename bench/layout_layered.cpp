// Layered layout time for random DAGs (1.5 edges per node), with and without groups, measured
// with the heuristic measurer; the crossing count of each laid-out graph is reported as well.
#include "engine/layout/LayoutQuality.h"
#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>
#include <string>

using namespace tarlo;

namespace {

Diagram randomDAG(int n, bool withGroups) {
    std::mt19937 rng(static_cast<unsigned>(n) * 31 + (withGroups ? 1 : 0));
    Diagram d;
    d.kind = DiagramKind::flowchart;
    int groupCount = n / 8 + 1;
    for (int i = 0; i < n; ++i) {
        Node node = Node::make("n" + std::to_string(i), "node " + std::to_string(i * 7919 % 1000));
        if (withGroups && i % 3 == 0)
            node.groupID = "g" + std::to_string(static_cast<int>(rng() % groupCount));
        d.nodes.push_back(node);
    }
    if (withGroups)
        for (int g = 0; g < groupCount; ++g) {
            Group group = Group::make("g" + std::to_string(g));
            for (const auto& node : d.nodes)
                if (node.groupID == group.id) group.nodeIDs.push_back(node.id);
            d.groups.push_back(group);
        }
    for (int k = 0; k < n * 3 / 2; ++k) {
        int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        Edge e = Edge::make("n" + std::to_string(a), "n" + std::to_string(b), k);
        e.arrow = ArrowKind::filled;
        if (k % 6 == 0) e.label = "edge " + std::to_string(k);
        d.edges.push_back(e);
    }
    return d;
}

void layeredLayout(benchmark::State& state) {
    Diagram d = randomDAG(static_cast<int>(state.range(0)), state.range(1) != 0);
    HeuristicTextMeasurer measurer;
    LayoutConfig config;
    LaidOutDiagram laid;
    for (auto _ : state) {
        laid = LayeredLayout::layout(d, {.config = config, .measurer = measurer});
        benchmark::DoNotOptimize(laid);
    }
    state.counters["crossings"] = static_cast<double>(LayoutQuality::edgeCrossings(laid));
}

// A chain with an edge from every fifth node to one far along it or back: most of those edges
// span hundreds of layers, far more dummy points than the budget allows, so the longest go
// beside the layers. Run one size per process (--benchmark_filter) to read its peak memory.
Diagram longEdges(int n) {
    Diagram d;
    d.kind = DiagramKind::flowchart;
    for (int i = 0; i < n; ++i)
        d.nodes.push_back(Node::make("n" + std::to_string(i), "node " + std::to_string(i)));
    auto edge = [&](int a, int b) {
        Edge e = Edge::make("n" + std::to_string(a), "n" + std::to_string(b), int64_t(d.edges.size()));
        e.arrow = ArrowKind::filled;
        d.edges.push_back(e);
    };
    for (int i = 0; i + 1 < n; ++i) {
        edge(i, i + 1);
        if (i % 5 == 0) edge(i, (i * 7 + 13) % n);
    }
    return d;
}

void layeredLongEdges(benchmark::State& state) {
    Diagram d = longEdges(static_cast<int>(state.range(0)));
    HeuristicTextMeasurer measurer;
    LaidOutDiagram laid;
    for (auto _ : state) {
        laid = LayeredLayout::layout(d, {.config = LayoutConfig(), .measurer = measurer});
        benchmark::DoNotOptimize(laid);
    }
    // Counting crossings takes the square of the edges: past a few thousand, longer than the layout.
    if (state.range(0) <= 5000)
        state.counters["crossings"] = static_cast<double>(LayoutQuality::edgeCrossings(laid));
    size_t points = 0;
    for (const LaidOutEdge& e : laid.edges) points += e.path.size();
    state.counters["pathPoints"] = static_cast<double>(points);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

} // namespace

BENCHMARK(layeredLongEdges)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->ArgName("nodes")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(layeredLayout)
    ->ArgsProduct({{10, 50, 250, 1000}, {0, 1}})
    ->ArgNames({"nodes", "groups"})
    ->Unit(benchmark::kMillisecond);
