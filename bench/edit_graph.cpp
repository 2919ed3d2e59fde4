// Hit testing and the drag models on large diagrams.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/edit/MindMapDrag.h"
#include "engine/edit/SequenceEditor.h"
#include "engine/edit/SourceTarget.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/MarkdownScanner.h"

using namespace tarlo;

namespace {

// Lays out the first diagram of the text, which must therefore hold at least one complete fence:
// front() on an empty list is undefined.
LaidOutDiagram layOut(const std::string& fence) {
    HeuristicTextMeasurer measurer;
    return DiagramLayout::layout(MarkdownScanner::parse(fence).diagrams().front(), LayoutConfig{}, measurer);
}

// Gives count nodes, the root included. Every fifth one is indented by 4 and hangs from the root,
// and the four after it, indented by 6, hang from it: n0 is the parent of n1 to n4. A count of 500
// ends at n498.
std::vector<std::string> mindMapLines(int count) {
    std::vector<std::string> lines = {"mindmap", "  root"};
    for (int i = 0; i < count - 1; ++i)
        lines.push_back(std::string(i % 5 == 0 ? 4 : 6, ' ') + "n" + std::to_string(i));
    return lines;
}

std::string fenced(const std::vector<std::string>& lines) {
    std::string text = "```mermaid\n";
    for (const std::string& line : lines) text += line + "\n";
    return text + "```\n";
}

void hitTestFlowchart(benchmark::State& state) {
    std::string body = "flowchart TD\n";
    // Node i hangs from node i / 2, so n2 and n3 both follow n1. The result is a binary tree of
    // 1,000 nodes below n0.
    for (int i = 1; i < 1000; ++i)
        body += "  n" + std::to_string(i / 2) + " --> n" + std::to_string(i) + "\n";
    LaidOutDiagram laid = layOut("```mermaid\n" + body + "```\n");
    double width = laid.bounds.size.width, height = laid.bounds.size.height;
    size_t k = 0;
    for (auto _ : state) {
        ++k;
        // Spreads the points over the diagram but repeats them exactly from run to run. For k = 1
        // the remainders are 919 and 729, so the point lies at 0.919 of the width and 0.729 of the
        // height. The sequence repeats after 1,000 steps.
        Point p{static_cast<double>(k * 7919 % 1000) / 1000 * width,
                static_cast<double>(k * 104729 % 1000) / 1000 * height};
        benchmark::DoNotOptimize(SourceTarget::hitTest(p, laid));
    }
}
BENCHMARK(hitTestFlowchart)->Unit(benchmark::kMicrosecond);

void mindMapDragStep(benchmark::State& state) {
    std::vector<std::string> lines = mindMapLines(500);
    LaidOutDiagram laid = layOut(fenced(lines));
    // A reference into laid, which must stay unchanged while the loop runs.
    const LaidOutNode& dragged = laid.nodes[250];
    for (auto _ : state) {
        Point p{dragged.frame.origin.x + 90, dragged.frame.origin.y + 130};
        auto target = MindMapEditor::dropTarget(dragged.id, p, laid);
        // Room is made only for a drop that would change something. Without such a target the pass
        // times just the lookup and this check.
        if (target && !MindMapEditor::isNoOpDrop(*target, dragged.id, lines, laid))
            benchmark::DoNotOptimize(MindMapEditor::makeRoom(dragged.id, *target, laid, 30));
    }
}
BENCHMARK(mindMapDragStep)->Unit(benchmark::kMicrosecond);

void sidePinsWithFonts(benchmark::State& state) {
    std::vector<std::string> lines = mindMapLines(500);
    LaidOutDiagram laid = layOut(fenced(lines));
    for (auto _ : state)
        benchmark::DoNotOptimize(MindMapEditor::sidePins(lines, "n0", BranchSide::left, laid));
}
BENCHMARK(sidePinsWithFonts)->Unit(benchmark::kMillisecond);

void messageDropTarget(benchmark::State& state) {
    std::vector<std::string> lines = {"sequenceDiagram"};
    // Odd messages go from A to B with their own number as text, and even ones are the same reply
    // from B to A.
    for (int i = 0; i < 1000; ++i) lines.push_back(i % 2 ? "A->>B: m" + std::to_string(i) : "B-->>A: r");
    LaidOutDiagram laid = layOut(fenced(lines));
    // Half the height, to go with message 500 of 1,000: the drop is tried around the middle of the
    // diagram.
    double y = laid.bounds.size.height / 2;
    for (auto _ : state) benchmark::DoNotOptimize(SequenceEditor::messageDropTarget(laid, 500, {0, y}));
}
BENCHMARK(messageDropTarget)->Unit(benchmark::kMicrosecond);

} // namespace
