// Fuzzes the graph, sequence and mind-map editors and the hit test: any body and any ids,
// ordinals and points must stay total, and an edit that applies keeps the documented counts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit/FlowchartGroupEditor.h"
#include "engine/edit/FlowchartNodeEditor.h"
#include "engine/edit/GraphEdgeEditor.h"
#include "engine/edit/GraphMemberEditor.h"
#include "engine/edit/MindMapDrag.h"
#include "engine/edit/SequenceEditor.h"
#include "engine/edit/SourceTarget.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

using namespace tarlo;

namespace {

// Aborts so that the fuzzer records the input as a crash; unlike assert, it still works in a build
// with NDEBUG.
void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

// The first four bytes pick the numbers and the rest is the diagram body. That body is first
// edited as bare lines, then parsed and laid out for the hit test and the drop targets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Each runs from -2 to 13, so indexes below zero and past the end of short bodies both occur:
    // byte 0 gives -2 and byte 15 gives 13.
    int64_t a = data[0] % 16 - 2, b = data[1] % 16 - 2;
    // Points run from -512 to 1528 in steps of 8, so some have negative coordinates.
    double x = (data[2] - 64) * 8.0, y = (data[3] - 64) * 8.0;
    std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    if (!isValidUtf8(text)) return 0;
    std::vector<std::string> lines;
    for (std::string_view line : split(text, '\n', false)) lines.emplace_back(line);
    std::string first = lines.empty() ? std::string() : lines[0];
    // Text from the input that serves below as node id, label, message and participant name. It is
    // "A" for a body of one line, and may be empty when the second line is blank.
    std::string second = lines.size() > 1 ? trim(lines[1]) : std::string("A");

    // Whole-line edits keep the line count; sequence and member moves keep it too.
    for (DiagramKind kind :
         {DiagramKind::flowchart, DiagramKind::classDiagram, DiagramKind::er, DiagramKind::state}) {
        // The ids are fixed, so an edit can find its edge only in bodies that spell A and B; the
        // ordinal may be negative or too large.
        GraphEdgeEditor::EdgeRef edge{"A", "B", a};
        if (auto r = GraphEdgeEditor::retarget(lines, kind, edge, GraphEdgeEditor::Endpoint::to, second))
            check(r->size() == lines.size());
        if (auto r = GraphEdgeEditor::setLabel(lines, kind, edge, second)) check(r->size() == lines.size());
        if (auto r = GraphMemberEditor::moveMember(lines, "A", kind, a, b)) check(r->size() == lines.size());
    }
    // No result is checked for these two, so only a crash, a sanitizer report or a time-out would
    // show a fault.
    FlowchartGroupEditor::moveNode(lines, "A", second, NodeShape::rectangle, std::nullopt);
    FlowchartNodeEditor::setLabel(lines, "A", second, NodeShape::circle);
    if (auto r = SequenceEditor::moveMessage(a, b, lines)) check(r->size() == lines.size());
    if (auto r = SequenceEditor::moveNote(
            a, SequenceEditor::SequenceRow{SequenceEditor::SequenceRow::Kind::message, b}, lines))
        check(r->size() == lines.size());
    // The opening lines come from the same body, so only the destination is arbitrary here.
    for (const auto& span : SequenceEditor::fragmentSpans(lines))
        if (auto r = SequenceEditor::moveFragment(span.openLine, b, lines)) check(r->size() == lines.size());
    // The list names A twice when the second line is missing or is itself "A", so duplicates are
    // tried too.
    SequenceEditor::moveParticipant("A", b, {"A", "B", second}, lines);
    SequenceEditor::setMessageText(a, second, lines);
    SequenceEditor::renameParticipant("A", second, {"A", "B"}, lines);

    // Laid out as a diagram: the hit test and the drag models stay total.
    std::vector<Diagram> diagrams =
        MarkdownScanner::parse("```mermaid\n" + std::string(text) + "\n```\n").diagrams();
    // Guards diagrams[0] below. The body may close the fence itself and start further diagrams;
    // only the first is laid out.
    if (diagrams.empty()) return 0;
    HeuristicTextMeasurer measurer;
    LaidOutDiagram laid = DiagramLayout::layout(diagrams[0], LayoutConfig{}, measurer);
    SourceTarget::hitTest({x, y}, laid);
    SequenceEditor::messageDropTarget(laid, a, {x, y});
    SequenceEditor::noteDropTarget(laid, a, {x, y});
    SequenceEditor::fragmentDropTarget(laid, a, {x, y});
    // Without this guard an empty layout would mean a modulo by zero. With 3 nodes, a first byte
    // of 200 picks node 2.
    if (!laid.nodes.empty()) {
        const std::string& id = laid.nodes[static_cast<size_t>(data[0]) % laid.nodes.size()].id;
        if (auto target = MindMapEditor::dropTarget(id, {x, y}, laid)) {
            MindMapEditor::isNoOpDrop(*target, id, lines, laid);
            MindMapEditor::makeRoom(id, *target, laid, 30);
        }
    }
    return 0;
}
