#include "engine/layout/geometry/LayoutMetrics.h"

#include "engine/layout/geometry/NodeOutline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo::LayoutMetrics {

namespace {

double clampTo(double v, double lo, double hi) {
    return std::min(hi, std::max(lo, v));
}

struct TextShape {
    double wrapAt; // width the label and caption wrap at
    double inset;  // added to the text width
    double minWidth;
};

std::optional<TextShape> textShape(NodeShape shape) {
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::rounded:
    case NodeShape::cylinder:
    case NodeShape::participant:
    case NodeShape::stateNode: return TextShape{340, 0, 72};
    // Room for the box stacked behind, and for the lying cylinder's caps.
    case NodeShape::collections: return TextShape{340, 6, 78};
    case NodeShape::queue: return TextShape{340, 24, 90};
    case NodeShape::subroutine: return TextShape{328, 12, 84};
    // The round caps and the pointed ends hold no text.
    case NodeShape::stadium: return TextShape{320, 30, 72};
    case NodeShape::hexagon: return TextShape{300, 44, 80};
    case NodeShape::asymmetric:
    case NodeShape::parallelogram:
    case NodeShape::parallelogramAlt:
    case NodeShape::trapezoid:
    case NodeShape::trapezoidAlt: return TextShape{304, 36, 80};
    default: return std::nullopt;
    }
}

Size memberBoxSize(const Node& node, const TextMeasuring& measurer) {
    double labelWidth = measurer.size(node.label, MeasuredFont::nodeBody).width;
    const double widest = MemberBox::widestMember(node, measurer);
    if (const std::string line = MemberBox::stereotypeLine(node); !line.empty())
        labelWidth = std::max(labelWidth, measurer.size(line, MeasuredFont::nodeCaption).width);
    double width = labelWidth;
    if (widest > 0) {
        // A member note shows as a badge at its row's end: room for the badge, not the note.
        width =
            std::max(labelWidth, widest + 14 + (MemberBox::hasNote(node) ? MemberBox::kNoteBadgeRoom : 0));
    }
    // The box grows to its widest row: a member is never cut short.
    width = std::max(width, 130.0);
    const bool rows = !node.members.empty();
    return {width, MemberBox::kFirstRowTop + MemberBox::headerExtra(node) +
                       MemberBox::rowsHeight(node, MemberBox::kRowPitch) +
                       (rows ? MemberBox::kBottomMargin : 0)};
}

// A bolt's label beside it wraps as a box's.
constexpr double kBoltLabelWrap = 340;
// A circle's text fits inside it by its diagonal; a diamond's wraps rather than flattening it.
constexpr double kCircleWrap = 180;
constexpr double kDiamondWrap = 200;

} // namespace

double labelWrapWidth(NodeShape shape) {
    if (const auto room = outlineRoom(shape)) shape = room->sizedLike;
    if (shape == NodeShape::bolt) return kBoltLabelWrap;
    if (auto text = textShape(shape)) return text->wrapAt;
    switch (shape) {
    case NodeShape::circle:
    case NodeShape::doubleCircle: return kCircleWrap;
    case NodeShape::diamond: return kDiamondWrap;
    default: return std::numeric_limits<double>::infinity();
    }
}

namespace {

// The width beside a centred text block of height textHeight that a shape of height
// height needs so the block's corners stay inside its round caps or slanted sides.
double sideRoom(NodeShape shape, double textHeight, double height) {
    const double s = kMaxOutlineSlant, f = std::min(1.0, textHeight / height);
    switch (shape) {
    case NodeShape::stadium:
        return height - std::sqrt(std::max(0.0, height * height - textHeight * textHeight));
    case NodeShape::hexagon: return 2 * s * f;
    case NodeShape::parallelogram:
    case NodeShape::parallelogramAlt:
    case NodeShape::trapezoid:
    case NodeShape::trapezoidAlt: return s * (1 + f);
    default: return 0;
    }
}

} // namespace

Size nodeSize(const Node& node, const TextMeasuring& measurer) {
    if (node.shape == NodeShape::bolt) {
        // The bolt, and its label beside it rather than across it.
        const Size label = measurer.size(node.label, MeasuredFont::nodeBody, kBoltLabelWrap);
        return {kBoltSide + kBoltGap + label.width, std::max(kBoltSide, label.height)};
    }
    if (const auto room = outlineRoom(node.shape)) {
        Node like = node;
        like.shape = room->sizedLike;
        const Size size = nodeSize(like, measurer);
        return {size.width * room->widthFactor + room->extraWidth, size.height + room->extraHeight};
    }
    if (auto text = textShape(node.shape)) {
        Size label = measurer.size(node.label, MeasuredFont::nodeBody, text->wrapAt);
        double width = clampTo(label.width + text->inset, text->minWidth, 360);
        double textWidth = label.width;
        double height = std::max(label.height, 38.0);
        if (node.caption && !node.caption->empty()) {
            Size caption = measurer.size(*node.caption, MeasuredFont::nodeCaption, text->wrapAt);
            width = std::min(360.0, std::max(width, caption.width + text->inset));
            textWidth = std::max(textWidth, caption.width);
            height +=
                caption.height + (node.shape == NodeShape::stateNode ? MemberBox::kStateDescriptionGap : 0);
        }
        // Several lines reach into the caps and slants further than one does.
        const double textHeight = height - std::max(0.0, 38.0 - label.height);
        if (double room = sideRoom(node.shape, textHeight, height); room > 0)
            width = std::max(width, textWidth + room + 4);
        if (node.shape == NodeShape::cylinder) {
            height += 16;
            // The text is drawn a cap lower than the middle; each line stays above the base's rim,
            // a cap above the bottom, so the height is at least the text's plus four caps.
            const double ink = textHeight - fontStyle(MeasuredFont::nodeBody).padHeight;
            const double full = ink + 4 * kCylinderCapMax;
            height = std::max(height, full * kCylinderCapShare >= kCylinderCapMax
                                          ? full
                                          : ink / (1 - 4 * kCylinderCapShare));
        }
        return {width, height};
    }
    switch (node.shape) {
    case NodeShape::circle:
    case NodeShape::doubleCircle: {
        // The text's box fits inside the circle: its diagonal is at most the diameter.
        Size label = measurer.size(node.label, MeasuredFont::nodeBody, kCircleWrap);
        double side = std::max(64.0, std::hypot(label.width, label.height) + 8) +
                      (node.shape == NodeShape::doubleCircle ? 14 : 0);
        return {side, side};
    }
    case NodeShape::diamond: {
        // A choice point holds no text: a small diamond.
        if (node.label.empty()) return {28, 28};
        // A w x h box fits a W x H diamond when w / W + h / H <= 1.
        Size label = measurer.size(node.label, MeasuredFont::nodeBody, kDiamondWrap);
        double height = std::max(60.0, 2 * label.height + 16);
        return {label.width * height / (height - label.height) + 8, height};
    }
    case NodeShape::actor:
    case NodeShape::boundary:
    case NodeShape::control:
    case NodeShape::entityGlyph: {
        Size label = measurer.size(node.label, MeasuredFont::actor);
        return {std::max(44.0, label.width), label.height + 24};
    }
    case NodeShape::start:
    case NodeShape::end: return {22, 22};
    // Lying across a top-to-bottom flow; a sideways layout turns it.
    case NodeShape::bar: return {72, 8};
    case NodeShape::classBox:
    case NodeShape::entity: return memberBoxSize(node, measurer);
    default: return {72, 38}; // every text shape returned above
    }
}

} // namespace tarlo::LayoutMetrics
