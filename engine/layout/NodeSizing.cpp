/*
 * Computes a node's frame size from its shape and measured text. nodeSize first asks textShape for
 * wrapping limits; shapes with an entry share one path for label and caption, and the rest go to a
 * switch with rules by shape, where memberBoxSize handles the boxes that list members. The caption
 * affects the size only on the shared path.
 */
#include "engine/layout/LayoutMetrics.h"

#include <algorithm>

namespace tarlo::LayoutMetrics {

namespace {

double clampTo(double v, double lo, double hi) {
    return std::min(hi, std::max(lo, v));
}

// In each row of textShape wrapAt + inset is 340, so text that keeps to its wrap width stays under
// the 360 cap in nodeSize.
struct TextShape {
    double wrapAt; // width the label and caption wrap at
    double inset;  // added to the text width
    double minWidth;
};

std::optional<TextShape> textShape(NodeShape shape) {
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::rounded:
    case NodeShape::stadium:
    case NodeShape::cylinder:
    case NodeShape::hexagon:
    case NodeShape::participant:
    case NodeShape::stateNode: return TextShape{340, 0, 72};
    case NodeShape::subroutine: return TextShape{328, 12, 84};
    case NodeShape::asymmetric:
    case NodeShape::parallelogram:
    case NodeShape::parallelogramAlt:
    case NodeShape::trapezoid:
    case NodeShape::trapezoidAlt: return TextShape{304, 36, 80};
    default: return std::nullopt;
    }
}

// Width fits the label or the widest member plus padding, held to 130..360; text is measured
// without a wrap width, and each member adds a fixed 16 of height. A label 90 wide and three
// members up to 150 wide, one with a note, give 150 + 14 + 18 = 182 by 38 + 48 + 6 = 92.
Size memberBoxSize(const Node& node, const TextMeasuring& measurer) {
    double labelWidth = measurer.size(node.label, MeasuredFont::nodeBody).width;
    double widest = 0;
    for (const std::string& member : node.members)
        widest = std::max(widest, measurer.size(member, MeasuredFont::classMember).width);
    double width = labelWidth;
    if (widest > 0) {
        bool hasNote = std::any_of(node.memberNotes.begin(), node.memberNotes.end(),
                                   [](const std::string& n) { return !n.empty(); });
        width = std::max(labelWidth, widest + 14 + (hasNote ? 18 : 0));
    }
    width = width <= 130 ? 130 : std::min(width, 360.0);
    double n = double(node.members.size());
    return {width, 38 + 16 * n + (n > 0 ? 6 : 0)};
}

} // namespace

Size nodeSize(const Node& node, const TextMeasuring& measurer) {
    if (auto text = textShape(node.shape)) {
        Size label = measurer.size(node.label, MeasuredFont::nodeBody, text->wrapAt);
        double width = clampTo(label.width + text->inset, text->minWidth, 360);
        double height = std::max(label.height, 38.0);
        if (node.caption && !node.caption->empty()) {
            Size caption = measurer.size(*node.caption, MeasuredFont::nodeCaption, text->wrapAt);
            width = std::min(360.0, std::max(width, caption.width + text->inset));
            // Added after the 38 minimum, so a label 20 high with a caption 14 high gives 52, not
            // 38.
            height += caption.height;
        }
        if (node.shape == NodeShape::cylinder) height += 16;
        return {width, height};
    }
    switch (node.shape) {
    case NodeShape::circle:
    case NodeShape::doubleCircle: {
        Size label = measurer.size(node.label, MeasuredFont::nodeBody);
        // The 14 for doubleCircle goes on after the 64 minimum, so a small label gives 78 there
        // and 64 for circle.
        double side =
            std::max({64.0, label.width, label.height}) + (node.shape == NodeShape::doubleCircle ? 14 : 0);
        return {side, side};
    }
    case NodeShape::diamond: {
        Size label = measurer.size(node.label, MeasuredFont::nodeBody);
        return {label.width + 36, std::max(60.0, label.height + 28)};
    }
    case NodeShape::actor: {
        Size label = measurer.size(node.label, MeasuredFont::actor);
        return {std::max(44.0, label.width), label.height + 24};
    }
    case NodeShape::start:
    case NodeShape::end: return {22, 22};
    case NodeShape::classBox:
    case NodeShape::entity: return memberBoxSize(node, measurer);
    default: return {72, 38}; // every text shape returned above
    }
}

} // namespace tarlo::LayoutMetrics
