/*
 * Builds the diagram that results from moving a node to another group, and finds the position to
 * store so that the node appears where it was dropped. The rewrite goes through the text editors
 * and the parser, so the result is what the edited source really yields. The solver then lays that
 * diagram out repeatedly, correcting its guess by the error it measures each time.
 */
#include "app/drag/Reparenting.h"

#include "app/drag/LivePreview.h"
#include "engine/edit/FlowchartGroupEditor.h"
#include "engine/edit/TarloEdit.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/parse/MarkdownScanner.h"

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

std::optional<Diagram> firstDiagram(const std::string& text) {
    std::vector<Diagram> diagrams = MarkdownScanner::parse(text).diagrams();
    if (diagrams.empty()) return std::nullopt;
    return diagrams.front();
}

Point centre(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

} // namespace

std::optional<std::vector<std::string>> reparentedFlowchartBody(const std::string& rawSource,
                                                                const std::string& id,
                                                                const std::string& label, NodeShape shape,
                                                                const std::optional<std::string>& group) {
    return FlowchartGroupEditor::moveNode(bodyLines(rawSource), id, label, shape, group);
}

// Flowcharts are edited as body lines and architecture diagrams as a whole fenced text; both are
// parsed again afterwards. Other kinds give none.
std::optional<Diagram> reparentedDiagram(const std::string& rawSource, DiagramKind kind,
                                         const std::string& id, const std::string& label, NodeShape shape,
                                         const std::optional<std::string>& group) {
    if (kind == DiagramKind::flowchart) {
        auto lines = reparentedFlowchartBody(rawSource, id, label, shape, group);
        if (!lines) return std::nullopt;
        return firstDiagram(previewDocument(*lines));
    }
    if (kind == DiagramKind::architecture) {
        // The body is wrapped in a fence because the scanner that reads the edited text back looks
        // for diagrams in a document.
        std::string text = "```tarlo\n" + rawSource + "\n```";
        return firstDiagram(TarloEdit::moveArchitectureService(text, 2, id, label, group));
    }
    return std::nullopt;
}

// Compares offsets from the other nodes' centre, since a relayout may shift the whole drawing.
// With that centre at (100, 100) and a target of (150, 100), the wanted offset is (50, 0); if a
// trial shows (70, 0), the guess moves 20 to the left.
Point solveRelativePosition(const std::string& id, const Diagram& diagram, const LaidOutDiagram& start,
                            int passes, Point target) {
    const Group* group = nullptr;
    bool isNode =
        std::any_of(diagram.nodes.begin(), diagram.nodes.end(), [&](const Node& n) { return n.id == id; });
    for (const Group& g : diagram.groups)
        if (g.id == id) {
            group = &g;
            break;
        }
    // An id that is neither a node nor a group can't be solved for, so the target is returned as
    // it came.
    if (!isNode && !group) return target;
    // The element itself is left out, and so are a moved group's own nodes, because they would
    // drag the reference along. With no other nodes the origin serves as reference.
    auto reference = [&](const LaidOutDiagram& laid) {
        Point sum{};
        int count = 0;
        for (const LaidOutNode& n : laid.nodes) {
            if (n.id == id) continue;
            if (group &&
                std::find(group->nodeIDs.begin(), group->nodeIDs.end(), n.id) != group->nodeIDs.end())
                continue;
            Point c = centre(n.frame);
            sum.x += c.x;
            sum.y += c.y;
            ++count;
        }
        return count ? Point{sum.x / count, sum.y / count} : Point{};
    };
    if (passes <= 0) return target;
    Point c0 = reference(start);
    Point wanted{target.x - c0.x, target.y - c0.y};
    Point p = target;
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass starts from the untouched diagram, so trials differ only in the position of
        // this element.
        Diagram trial = diagram;
        bool placed = false;
        for (Node& n : trial.nodes)
            if (n.id == id) {
                n.position = p;
                placed = true;
                break;
            }
        // Groups are searched only when no node has the id; the lookup in the laid out result
        // below follows the same order.
        if (!placed)
            for (Group& g : trial.groups)
                if (g.id == id) {
                    g.position = p;
                    break;
                }
        // A full layout per pass, which makes passes the bound on the cost.
        LaidOutDiagram laid = DiagramLayout::layout(trial, LayoutConfig::defaults(), CachingTextMeasurer());
        std::optional<Point> r;
        for (const LaidOutNode& n : laid.nodes)
            if (n.id == id) r = centre(n.frame);
        if (!r)
            for (const LaidOutGroup& g : laid.groups)
                if (g.id == id) r = centre(g.frame);
        // The layout doesn't show the element, so there is no error to measure and the current
        // guess stands.
        if (!r) return p;
        Point ref = reference(laid);
        Point error{r->x - ref.x - wanted.x, r->y - ref.y - wanted.y};
        // Close enough once both axes are within 0.1.
        if (std::max(std::abs(error.x), std::abs(error.y)) <= 0.1) return p;
        // In these directions the correction along the flow axis is reversed: an x error of 20
        // raises p.x by 20 instead of lowering it.
        if (diagram.direction == Direction::rightToLeft) error.x = -error.x;
        if (diagram.direction == Direction::bottomToTop) error.y = -error.y;
        p = {p.x - error.x, p.y - error.y};
    }
    // With the passes used up, this is the last corrected guess, which has not been laid out
    // itself.
    return p;
}

} // namespace tarlo
