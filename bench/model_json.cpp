// JSON encode and decode of a 1,000-node flowchart diagram.
#include "engine/model/Diagram.h"

#include <benchmark/benchmark.h>

using namespace tarlo;

namespace {

Diagram thousandNodes() {
    Diagram d = Diagram::blank(DiagramKind::flowchart, "flowchart LR");
    d.title = "Big";
    for (int i = 0; i < 1000; ++i) {
        Node n = Node::make("n" + std::to_string(i), "Node number " + std::to_string(i),
                            i % 3 ? NodeShape::rounded : NodeShape::diamond);
        if (i % 10 == 0) n.style = NodeStyle{.fill = "#ffeeaa", .strokeWidth = 1.5};
        if (i % 7 == 0) n.position = Point{i * 12.5, i * 3.0};
        d.nodes.push_back(std::move(n));
        if (i > 0) {
            Edge e = Edge::make("n" + std::to_string(i - 1), "n" + std::to_string(i), i - 1);
            e.arrow = ArrowKind::filled;
            if (i % 5 == 0) e.label = "step " + std::to_string(i);
            d.edges.push_back(std::move(e));
        }
    }
    d.bodyStartLine = 3;
    return d;
}

void BM_EncodeDiagram(benchmark::State& state) {
    const Diagram d = thousandNodes();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = writeJson(Json(d));
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeDiagram)->Unit(benchmark::kMicrosecond);

void BM_DecodeDiagram(benchmark::State& state) {
    const std::string text = writeJson(Json(thousandNodes()));
    for (auto _ : state) {
        Diagram d = readJson(text).get<Diagram>();
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeDiagram)->Unit(benchmark::kMicrosecond);

// The model half alone: records to Json values and back, without text.
void BM_ToJsonValue(benchmark::State& state) {
    const Diagram d = thousandNodes();
    for (auto _ : state) benchmark::DoNotOptimize(Json(d));
}
BENCHMARK(BM_ToJsonValue)->Unit(benchmark::kMicrosecond);

void BM_FromJsonValue(benchmark::State& state) {
    const Json j = thousandNodes();
    for (auto _ : state) benchmark::DoNotOptimize(j.get<Diagram>());
}
BENCHMARK(BM_FromJsonValue)->Unit(benchmark::kMicrosecond);

} // namespace
