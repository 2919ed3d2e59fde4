/*
 * Paints a laid-out diagram with one QPainter, in passes from back to front. drawDiagram finds the
 * row for the diagram's kind in viewTable and calls its draw function; for graphs and sequences
 * that leads to drawGraphSurface, which runs one of two pass lists. The passes share a Pass, whose
 * ResolvedDiagram holds colours, strokes and label boxes in vectors parallel to the layout's, read
 * by the same index. resolveDiagram makes it, and a caller that paints one layout repeatedly can
 * make it once and hand it in. drawBands, drawNodes and their siblings run single surfaces and
 * leave the stacking order to the caller.
 */
#include "app/diagram/DiagramContentView.h"

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DiffContentView.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/HintPlacement.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/diagram/NodeView.h"
#include "app/diagram/NoteCard.h"
#include "app/diagram/QtGeometry.h"
#include "app/diagram/UnsupportedDiagramCard.h"
#include "app/theme/HexColor.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/model/DrawingTable.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarlo {

namespace {

// The resolved diagram a pass reads: the caller's when it fits laid, else one made here.
class Resolved {
  public:
    // The passes index the resolved vectors by layout position without a bounds check, so a given
    // diagram with other counts is set aside and a new one made. Counts are all that is compared:
    // the caller has to see to it that the given one was resolved from this layout, theme and
    // appearance.
    Resolved(const LaidOutDiagram& laid, const DiagramPaint& paint) {
        const ResolvedDiagram* given = paint.resolved;
        if (given && given->nodes.size() == laid.nodes.size() && given->edges.size() == laid.edges.size() &&
            given->labels.groupLabels.size() == laid.groups.size() &&
            given->notes.size() == laid.notes.size() &&
            given->labels.bandLabels.size() == laid.seqBands.size() &&
            given->labels.frameKeywords.size() == laid.frames.size()) {
            used_ = given;
        } else {
            own_ = resolveDiagram(laid, paint.theme, paint.appearance);
            used_ = &own_;
        }
    }
    const ResolvedDiagram& operator*() const { return *used_; }

  private:
    // used_ may point at this object's own own_, so a Resolved must stay where it was made: a copy
    // would point into the original.
    ResolvedDiagram own_;
    const ResolvedDiagram* used_ = nullptr;
};

// What every pass draws with.
struct Pass {
    // References throughout, so a pass can paint through a const Pass, and what they refer to must
    // outlive it.
    QPainter& p;
    const LaidOutDiagram& laid;
    const TarloTheme& theme;
    const Appearance& a;
    const ElementFilter& filter;
    const ResolvedDiagram& r;

    // An empty filter lets every element through.
    bool drawn(const std::string& id) const { return !filter || filter(id); }
    QColor edgeColor() const { return defaultEdgeColor(a); }
    QColor frameStroke() const { return withAlpha(a.secondary, drawing::frameStrokeAlpha); }

    // A band's or fragment's colour word: palette name, else hex, else none.
    std::optional<QColor> tint(const std::optional<std::string>& word) const {
        if (!word) return std::nullopt;
        return theme.color(*word, a.scheme);
    }
};

// Draws one line of label (its lines joined by spaces) in its box, cut short where it is narrower.
void drawLabelLine(QPainter& p, const LabelLines& label, const QColor& color, int alignment) {
    std::string line;
    for (size_t i = 0; i < label.lines.size(); ++i) line += (i ? " " : "") + label.lines[i];
    drawLine(p, qrect(label.box), line, measuredFont(label.style), color, alignment);
}

// ---- Graph passes: every kind on the graph surface.

// A concurrent region of a composite state: an unnamed group inside another.
bool isRegion(const Pass& s, const LaidOutGroup& g) {
    // Tied to the surface look: on other surfaces an unnamed nested group is still drawn as a
    // frame of its own.
    return s.r.surface.compositeGroups && g.group.label.empty() && g.group.parent;
}

// Regions are no frames of their own: dashed lines across their composite part each from the
// next, halfway between the two, along the axis the regions are laid out on.
void regionDividers(const Pass& s, const LaidOutGroup& composite) {
    std::vector<QRectF> regions;
    for (const LaidOutGroup& g : s.laid.groups)
        if (isRegion(s, g) && g.group.parent == composite.id) regions.push_back(qrect(g.frame));
    // With fewer than two regions there is nothing to part, and the searches below would return
    // end iterators for an empty list.
    if (regions.size() < 2) return;
    auto [left, right] =
        std::minmax_element(regions.begin(), regions.end(),
                            [](const QRectF& x, const QRectF& y) { return x.center().x() < y.center().x(); });
    auto [top, bottom] =
        std::minmax_element(regions.begin(), regions.end(),
                            [](const QRectF& x, const QRectF& y) { return x.center().y() < y.center().y(); });
    // The axis is the one along which the centres spread further. Centres at (100, 50) and (300,
    // 60) spread 200 by 10, so the regions stand side by side and get vertical dividers. A tie
    // counts as side by side.
    bool sideBySide = right->center().x() - left->center().x() >= bottom->center().y() - top->center().y();
    std::sort(regions.begin(), regions.end(), [&](const QRectF& x, const QRectF& y) {
        return sideBySide ? x.center().x() < y.center().x() : x.center().y() < y.center().y();
    });
    QRectF frame = qrect(composite.frame);
    // After the sort, top refers to whichever region now stands at that position. It merely seeds
    // the minimum, which the loop then takes over all regions.
    double contentTop = top->top();
    for (const QRectF& r : regions) contentTop = std::min(contentTop, r.top());
    s.p.setPen(linePen(withAlpha(s.a.secondary, drawing::compositeStrokeAlpha), 1, Qt::FlatCap, Qt::MiterJoin,
                       dashes(drawing::groupDash)));
    for (size_t k = 1; k < regions.size(); ++k) {
        if (sideBySide) {
            // Regions ending at x 190 and starting at x 210 are parted at 200. The line starts at
            // the highest region's top, not at the frame's, so it leaves the strip above the
            // regions uncrossed.
            double x = (regions[k - 1].right() + regions[k].left()) / 2;
            s.p.drawLine(QPointF(x, contentTop), QPointF(x, frame.bottom()));
        } else {
            double y = (regions[k - 1].bottom() + regions[k].top()) / 2;
            s.p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
        }
    }
}

void groupsPass(const Pass& s) {
    // A composite state is a state in its own right: a solid outline, not a dashed grouping.
    const bool composite = s.r.surface.compositeGroups;
    for (size_t i = 0; i < s.laid.groups.size(); ++i) {
        const LaidOutGroup& g = s.laid.groups[i];
        // A region is skipped here because its composite draws the dividers instead. Hiding the
        // composite therefore hides its dividers too, while the filter is not asked about the
        // regions themselves.
        if (!s.drawn(g.id) || isRegion(s, g)) continue;
        QPainterPath shape = roundedRectPath(qrect(g.frame), drawing::groupRadius);
        // A group's own style (a styled composite block) stands in for the wash, outline and ink.
        const NodeStyle own = g.group.style.value_or(NodeStyle{});
        const auto fill = s.theme.color(own.fill, s.a.scheme), stroke = s.theme.color(own.stroke, s.a.scheme);
        const auto ink = s.theme.color(own.color, s.a.scheme);
        s.p.fillPath(shape, fill.value_or(withAlpha(s.a.secondary, drawing::groupFillAlpha)));
        std::vector<double> dash = composite ? std::vector<double>{} : dashes(drawing::groupDash);
        // The group's own dash pattern wins. Failing that, its own stroke colour or width makes
        // the outline solid, and with neither the default from above stays. stroke is the resolved
        // colour, so a word that resolves to none does not count as a stroke.
        if (own.strokeDashArray)
            dash = dashLengths(own.strokeDashArray);
        else if (stroke || own.strokeWidth)
            dash.clear();
        s.p.setPen(linePen(stroke.value_or(withAlpha(s.a.secondary, composite ? drawing::compositeStrokeAlpha
                                                                              : drawing::groupStrokeAlpha)),
                           own.strokeWidth.value_or(1), Qt::FlatCap, Qt::MiterJoin, dash));
        s.p.setBrush(Qt::NoBrush);
        s.p.drawPath(shape);
        drawLabelLine(s.p, s.r.labels.groupLabels[i], ink.value_or(inkColor(drawing::groupLabelInk, s.a)),
                      Qt::AlignLeft | Qt::AlignTop);
        drawLabel(s.p, s.r.labels.groupCaptions[i], s.a.tertiary, Qt::AlignLeft | Qt::AlignTop);
        // Comes after the composite's fill, which would otherwise be painted over the dashes.
        if (composite) regionDividers(s, g);
    }
}

// The leaders from notes that sit far from what they point at.
void leadersPass(const Pass& s) {
    for (const LaidOutNote& n : s.laid.notes) {
        if (!n.leaderTo || !s.drawn(n.id)) continue;
        QRectF frame = qrect(n.frame);
        QPointF c = frame.center(), to = qpoint(*n.leaderTo), v = to - c;
        // k is the share of the way from the note's centre to the target at which the line leaves
        // the frame, the nearer of the side and the top or bottom crossing. For a 100 by 40 frame
        // and a target 200 right and 50 down it is min(50/200, 20/50) = 0.25, so the leader starts
        // 50 right and 12.5 down. A target on the centre leaves k infinite, and the finite test
        // then keeps NaN coordinates out of the painter.
        double k = std::numeric_limits<double>::infinity();
        if (v.x() != 0) k = std::min(k, frame.width() / 2 / std::abs(v.x()));
        if (v.y() != 0) k = std::min(k, frame.height() / 2 / std::abs(v.y()));
        QPointF from = std::isfinite(k) ? c + v * k : c;
        QColor color = withAlpha(s.edgeColor(), drawing::leaderAlpha);
        s.p.setPen(linePen(color, 1, Qt::FlatCap, Qt::MiterJoin, dashes(drawing::leaderDash)));
        s.p.drawLine(from, to);
        s.p.setPen(Qt::NoPen);
        s.p.setBrush(color);
        s.p.drawEllipse(to, 2, 2);
    }
}

void branch(const Pass& s, const LaidOutEdge& e) {
    // A branch is one cubic curve: start, two control points, end. A path of any other length
    // draws nothing.
    if (e.path.size() != 4) return;
    QPainterPath path(qpoint(e.path[0]));
    path.cubicTo(qpoint(e.path[1]), qpoint(e.path[2]), qpoint(e.path[3]));
    // Depths below 2 keep the full width, and each deeper level loses one step: depth 3 is two
    // steps thinner, unless the minimum is reached first.
    double width =
        e.depth >= 2
            ? std::max(drawing::mindEdgeWidthMin,
                       drawing::mindEdgeWidth - drawing::mindEdgeWidthStep * static_cast<double>(e.depth - 1))
            : drawing::mindEdgeWidth;
    // Six colours go round, so branches 0 and 6 share one. nodesPass takes the same remainder,
    // which keeps an edge and its nodes in one colour; both pass an empty value on when there is
    // no branch.
    std::optional<int> colour;
    if (e.branch) colour = static_cast<int>(*e.branch % 6);
    s.p.setPen(linePen(mindMapBranchColor(colour, s.a), width, Qt::RoundCap, Qt::RoundJoin));
    s.p.setBrush(Qt::NoBrush);
    s.p.drawPath(path);
}

// Turns the engine's geometry into Qt's and hands it to drawEdge with the stroke resolved for the
// same index. A missing label point or size stays empty instead of becoming zero, which would be a
// real position. edgesPass and messagesPass share this.
void drawOneEdge(const Pass& s, size_t i) {
    const LaidOutEdge& e = s.laid.edges[i];
    std::vector<QPointF> points;
    points.reserve(e.path.size());
    for (Point pt : e.path) points.push_back(qpoint(pt));
    std::optional<QPointF> labelPoint;
    if (e.labelPoint) labelPoint = qpoint(*e.labelPoint);
    std::optional<QSizeF> labelSize;
    if (e.labelSize) labelSize = QSizeF(e.labelSize->width, e.labelSize->height);
    drawEdge(s.p, e.edge, points, e.curved, e.headTrim, e.tailTrim, s.r.edges[i], s.edgeColor(), labelPoint,
             labelSize);
}

void edgesPass(const Pass& s) {
    for (size_t i = 0; i < s.laid.edges.size(); ++i) {
        const LaidOutEdge& e = s.laid.edges[i];
        if (!s.drawn(e.id)) continue;
        // branch looks at neither line style nor arrow, so on a branch surface it gets just the
        // solid edges without one; the others go through drawEdge with their resolved stroke.
        if (s.r.surface.branches && e.edge.line == EdgeLine::solid && e.edge.arrow == ArrowKind::none)
            branch(s, e);
        else
            drawOneEdge(s, i);
    }
}

void nodesPass(const Pass& s) {
    for (size_t i = 0; i < s.laid.nodes.size(); ++i) {
        const LaidOutNode& n = s.laid.nodes[i];
        if (!s.drawn(n.id)) continue;
        QRectF frame = qrect(n.frame);
        if (s.r.surface.branches) {
            std::optional<int> colour;
            if (n.branch) colour = static_cast<int>(*n.branch % 6);
            // Depth 0 is drawn as the root. The markdown pointer refers to the resolved diagram's
            // lines and is null for a plain label.
            drawMindMapNode(s.p, s.r.nodes[i].label, frame, n.depth == 0, n.depth,
                            mindMapBranchColor(colour, s.a), s.a,
                            n.node.labelIsMarkdown ? &s.r.nodes[i].markdown : nullptr,
                            n.node.icon.has_value(), n.node.shape);
        } else {
            drawNode(s.p, n.node, frame, s.r.nodes[i], s.a);
        }
    }
    // A sequence's participants again at the foot of their lifelines.
    if (!s.r.surface.sequence) return;
    // footFrames pairs a node's index with its second frame. Look and filter id are those of the
    // head, so hiding a participant removes both.
    for (const auto& [i, foot] : DiagramLayout::footFrames(s.laid, s.laid.rawSource))
        if (s.drawn(s.laid.nodes[i].id)) drawNode(s.p, s.laid.nodes[i].node, qrect(foot), s.r.nodes[i], s.a);
}

// Runs after nodesPass in both pass lists, so a node cannot cover an edge's label. End labels are
// drawn whether or not the edge has a chip in the middle.
void chipsPass(const Pass& s) {
    for (size_t i = 0; i < s.laid.edges.size(); ++i) {
        const LaidOutEdge& e = s.laid.edges[i];
        if (!s.drawn(e.id)) continue;
        drawEdgeEndLabels(s.p, s.r.labels.tailLabels[i], s.r.labels.headLabels[i], s.a);
        const LabelLines& label = s.r.labels.edgeLabels[i];
        // A chip shows the payload when the edge has no label.
        if (!label.empty()) drawEdgeLabelChip(s.p, label, !e.edge.label && e.edge.payload, s.a);
    }
}

void notesPass(const Pass& s) {
    for (size_t i = 0; i < s.laid.notes.size(); ++i) {
        const LaidOutNote& n = s.laid.notes[i];
        if (!s.drawn(n.id)) continue;
        // The card takes the note's frame, the text this inner box. resolveDiagram broke the
        // markdown lines to the wrap width of the same label entry.
        QRectF box = qrect(s.r.labels.notes[i].box);
        // A sequence's notes too stand in their card, over the lifelines behind them.
        drawNoteCard(s.p, qrect(n.frame), box, s.r.notes[i], s.a);
    }
}

// ---- Sequence passes: the lifelines and what runs across them.

// A box's or highlight's colour as written: a palette name or hex, «rgb(…)» / «rgba(…)», or a
// CSS colour name; none when it is none of these.
std::optional<QColor> writtenColour(const Pass& s, const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    // The theme is asked first, so a palette name wins over a CSS colour of the same name.
    if (std::optional<QColor> tint = s.tint(word)) return tint;
    return cssColour(word);
}

// Participant boxes and highlights behind everything: their colour softened so the text over
// them stays readable in light and dark.
void backgroundsPass(const Pass& s) {
    if (s.laid.boxes)
        for (const LaidOutSequenceBox& b : *s.laid.boxes) {
            // The written alpha is scaled, so an opaque colour fills at 0.22 and one at 0.5 fills
            // at 0.11. A box without a usable colour gets no fill, just the outline in the frame
            // stroke.
            std::optional<QColor> colour = writtenColour(s, b.color);
            QRectF rect = qrect(b.rect);
            if (colour)
                s.p.fillPath(roundedRectPath(rect, drawing::frameRadius),
                             withAlpha(*colour, colour->alphaF() * 0.22));
            s.p.setPen(linePen(colour ? withAlpha(*colour, 0.7) : s.frameStroke(), 1));
            s.p.setBrush(Qt::NoBrush);
            s.p.drawPath(roundedRectPath(rect, drawing::frameRadius));
            if (b.label)
                drawLine(s.p, QRectF(rect.left() + 6, rect.top() + 3, rect.width() - 12, 18), *b.label,
                         measuredFont(MeasuredFont::groupLabel), s.a.secondary,
                         Qt::AlignHCenter | Qt::AlignTop);
        }
    if (s.laid.highlights)
        for (const LaidOutSequenceBox& h : *s.laid.highlights) {
            // Here the alpha is capped instead of scaled: an opaque highlight drops to 0.35, while
            // one written at 0.1 stays at 0.1.
            QColor colour = writtenColour(s, h.color).value_or(s.a.secondary);
            s.p.fillPath(roundedRectPath(qrect(h.rect), 4),
                         withAlpha(colour, std::min(colour.alphaF(), 0.35f)));
        }
}

// The filter is not consulted for boxes, highlights or bands, so they stay when the elements over
// them are hidden.
void bandsPass(const Pass& s) {
    backgroundsPass(s);
    const double width = s.laid.bounds.size.width;
    for (const LaidOutBand& band : s.laid.seqBands)
        s.p.fillRect(QRectF(0, band.minY, width, band.maxY - band.minY),
                     withAlpha(s.tint(band.color).value_or(s.a.secondary), drawing::bandAlpha));
    // A second loop, so that all the washes are down before the first label and no band's wash
    // tints another's text.
    for (size_t i = 0; i < s.laid.seqBands.size(); ++i) {
        drawLabel(s.p, s.r.labels.bandLabels[i], s.a.secondary, Qt::AlignLeft | Qt::AlignTop);
        drawLabel(s.p, s.r.labels.bandCaptions[i], s.a.tertiary, Qt::AlignLeft | Qt::AlignTop);
    }
}

void lifelinesPass(const Pass& s) {
    const QColor edgeColor = s.edgeColor();
    for (const Lifeline& l : s.laid.lifelines) {
        if (!s.drawn(l.id)) continue;
        // Set anew for each lifeline, because the cross of a destroyed participant replaces the
        // dashed pen.
        s.p.setPen(linePen(withAlpha(edgeColor, drawing::lifelineAlpha), drawing::lifelineWidth, Qt::FlatCap,
                           Qt::MiterJoin, dashes(drawing::lifelineDash)));
        s.p.drawLine(QPointF(l.x, l.top), QPointF(l.x, l.bottom));
        if (l.destroyed.value_or(false)) {
            // A destroyed participant's line ends in a cross at the message that destroyed it.
            constexpr double half = drawing::destroyedHalf;
            s.p.setPen(linePen(edgeColor, drawing::destroyedWidth, Qt::RoundCap, Qt::RoundJoin));
            s.p.drawLine(QPointF(l.x - half, l.bottom - half), QPointF(l.x + half, l.bottom + half));
            s.p.drawLine(QPointF(l.x - half, l.bottom + half), QPointF(l.x + half, l.bottom - half));
        }
    }
    // After all the lifelines, so the bars' fill lies over the dashes that run through them.
    if (s.laid.activations) {
        s.p.setPen(linePen(withAlpha(s.a.secondary, drawing::activationAlpha), 1));
        s.p.setBrush(s.a.controlBackground);
        for (const LaidOutActivation& b : *s.laid.activations)
            if (s.drawn(b.id)) s.p.drawRect(qrect(b.rect));
    }
}

// Goes over the frames twice: first all outlines and dividers, then all tabs and captions, so a
// later frame's lines do not run through an earlier frame's text.
void fragmentsPass(const Pass& s) {
    for (const LaidOutFrame& f : s.laid.frames) {
        if (!s.drawn(f.id)) continue;
        QColor stroke = s.tint(f.color).value_or(s.frameStroke());
        QRectF rect = qrect(f.rect);
        s.p.setPen(linePen(stroke, 1));
        s.p.setBrush(Qt::NoBrush);
        s.p.drawPath(roundedRectPath(rect, drawing::frameRadius));
        for (const LaidOutFrame::Divider& d : f.dividers) {
            s.p.setPen(linePen(stroke, 1, Qt::FlatCap, Qt::MiterJoin, dashes(drawing::frameDividerDash)));
            s.p.drawLine(QPointF(rect.left(), d.y), QPointF(rect.right(), d.y));
        }
    }
    // Captions on the page colour, so lifelines and bars under them stay out of the text; the
    // plate hugs the text as the painter sets it.
    auto caption = [&](const LabelLines& label) {
        if (label.empty()) return;
        // The origin comes from the layout but the size from the text as drawn. A caption
        // measuring 60 by 14 gets a box 61 wide, and the plate reaches 2 further on each side, 65
        // in all.
        QRectF box(qpoint(label.box.origin), drawnSize(label) + QSizeF(1, 0));
        s.p.fillRect(box.adjusted(-2, 0, 2, 0), s.a.textBackground);
        drawLines(s.p, box, qlines(label), measuredFont(label.style), s.a.secondary,
                  Qt::AlignLeft | Qt::AlignTop);
    };
    for (size_t k = 0; k < s.laid.frames.size(); ++k) {
        const LaidOutFrame& f = s.laid.frames[k];
        if (!s.drawn(f.id)) continue;
        std::optional<QColor> tint = s.tint(f.color);
        QColor tabColor = tint.value_or(s.a.secondary);
        const LabelLines& keyword = s.r.labels.frameKeywords[k];
        // The tab reaches 5 past the keyword's box at each side and 1 above and below, so a 30 by
        // 14 box gives a 40 by 16 tab.
        QRectF tab = qrect(keyword.box).adjusted(-5, -1, 5, 1);
        // Only the bottom-right corner is rounded.
        QPainterPath shape;
        shape.moveTo(tab.topLeft());
        shape.lineTo(tab.topRight());
        shape.lineTo(tab.right(), tab.bottom() - 6);
        shape.quadTo(tab.bottomRight(), QPointF(tab.right() - 6, tab.bottom()));
        shape.lineTo(tab.bottomLeft());
        shape.closeSubpath();
        // The page colour goes down first, so the tab's wash lies on it and not directly on the
        // lifelines and bars behind.
        s.p.fillPath(shape, s.a.textBackground);
        s.p.fillPath(shape, withAlpha(tabColor, drawing::frameTabAlpha));
        s.p.setPen(linePen(tint.value_or(s.frameStroke()), 1));
        s.p.setBrush(Qt::NoBrush);
        s.p.drawPath(shape);
        drawLabelLine(s.p, keyword, tabColor, Qt::AlignLeft | Qt::AlignVCenter);
        caption(s.r.labels.frameLabels[k]);
        for (const LabelLines& divider : s.r.labels.dividerLabels[k]) caption(divider);
    }
}

// Messages, each with its number in a disc where it leaves its sender.
void messagesPass(const Pass& s) {
    for (size_t i = 0; i < s.laid.edges.size(); ++i) {
        if (!s.drawn(s.laid.edges[i].id)) continue;
        drawOneEdge(s, i);
        const LabelLines& number = s.r.labels.messageNumbers[i];
        if (number.empty()) continue;
        QRectF disc = qrect(number.box);
        s.p.setPen(Qt::NoPen);
        s.p.setBrush(s.edgeColor());
        // The radius of 8 turns a 16 by 16 box into a full circle and a wider box into a pill.
        s.p.drawRoundedRect(disc, 8, 8);
        drawLabelLine(s.p, number, s.a.textBackground, Qt::AlignCenter);
    }
}

using PassFn = void (*)(const Pass&);

// The passes back to front, for the kinds on the graph surface and for sequences.
constexpr PassFn kGraphPasses[] = {&groupsPass, &leadersPass, &edgesPass, &nodesPass, &chipsPass, &notesPass};
// Fragments go over the activation bars, so a fragment's tab and captions stay readable.
constexpr PassFn kSequencePasses[] = {&bandsPass,    &lifelinesPass, &leadersPass, &fragmentsPass,
                                      &messagesPass, &nodesPass,     &chipsPass,   &notesPass};

// Runs one pass by itself. Without a fitting paint.resolved each call resolves the whole diagram
// again, so a caller drawing surface by surface should pass one in. The local Resolved has to live
// until the pass returns, since Pass refers into it.
void run(PassFn pass, QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
         const ElementFilter& filter) {
    Resolved resolved(laid, paint);
    pass(Pass{p, laid, paint.theme, paint.appearance, filter, *resolved});
}

void drawGraph(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    drawGraphSurface(painter, laid, {env.theme, env.a, env.resolved}, env.filter);
}

// The diff view takes neither the filter nor the resolved diagram, so a filter hides nothing in
// it.
void drawDiff(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    drawDiffContent(painter, laid, env.theme, env.a);
}

void drawUnsupported(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    // With the banner off the kind keeps its row in the table but paints nothing here.
    if (!env.settings.unsupportedBanner) return;
    QRectF bounds(0, 0, laid.bounds.size.width, laid.bounds.size.height);
    drawUnsupportedDiagramCard(painter, bounds, laid.unsupportedKeyword, env.a);
}

// The view table: this library's rows, then those added from above.
std::vector<DiagramViewRow>& viewTable() {
    // Built on the first call, so addDiagramViews also works while another file's static variables
    // are still being initialised. The language guards that construction alone: rows must not be
    // added while another thread may be looking one up.
    static std::vector<DiagramViewRow> rows = {
        {DiagramKind::sequence, &drawGraph, nullptr, {.sequence = true}},
        {DiagramKind::flowchart, &drawGraph},
        {DiagramKind::architecture, &drawGraph},
        {DiagramKind::classDiagram, &drawGraph},
        {DiagramKind::er, &drawGraph},
        {DiagramKind::requirement, &drawGraph},
        {DiagramKind::c4, &drawGraph},
        {DiagramKind::block, &drawGraph},
        {DiagramKind::state, &drawGraph, nullptr, {.compositeGroups = true}},
        {DiagramKind::mindMap, &drawGraph, nullptr, {.branches = true}},
        {DiagramKind::conceptMap, &drawGraph},
        {DiagramKind::info, &drawGraph},
        {DiagramKind::treeView, &drawGraph},
        {DiagramKind::diff, &drawDiff},
        {DiagramKind::unknown, &drawUnsupported},
    };
    return rows;
}

// Returns null for a kind without a row. The pointer goes into the table's vector and may dangle
// after the next addDiagramViews, so use it at once and do not keep it.
const DiagramViewRow* rowOf(DiagramKind kind) {
    for (const DiagramViewRow& row : viewTable())
        if (row.kind == kind) return &row;
    return nullptr;
}

// A kind without a row gets a default look, so callers need no null check.
SurfaceLook surfaceLook(DiagramKind kind) {
    const DiagramViewRow* row = rowOf(kind);
    return row ? row->surface : SurfaceLook{};
}

} // namespace

void drawBands(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter) {
    // The test comes before run, which may have to resolve the whole diagram even if there is
    // nothing to paint. Boxes and highlights count as well, because bandsPass draws them along
    // with the bands.
    if (!laid.seqBands.empty() || laid.boxes || laid.highlights) run(&bandsPass, p, laid, paint, filter);
}

void drawFrames(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                const ElementFilter& filter) {
    if (!laid.frames.empty()) run(&fragmentsPass, p, laid, paint, filter);
}

void drawGroups(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                const ElementFilter& filter) {
    if (!laid.groups.empty()) run(&groupsPass, p, laid, paint, filter);
}

void drawLifelines(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                   const ElementFilter& filter) {
    // Leaders have no draw function of their own and come with the lifelines, in the order
    // kSequencePasses has them. For a layout without lifelines or activations, the second call
    // alone paints.
    run(&lifelinesPass, p, laid, paint, filter);
    run(&leadersPass, p, laid, paint, filter);
}

void drawEdges(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter) {
    // Messages need their own pass because it adds the number discs. The choice goes by the
    // layout's kind, not by a given resolved diagram.
    run(surfaceLook(laid.kind).sequence ? &messagesPass : &edgesPass, p, laid, paint, filter);
}

void drawNodes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter) {
    run(&nodesPass, p, laid, paint, filter);
}

void drawChips(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter) {
    run(&chipsPass, p, laid, paint, filter);
}

void drawNotes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter) {
    if (!laid.notes.empty()) run(&notesPass, p, laid, paint, filter);
}

// Resolves elements in layout order and takes no filter: leaving out a hidden one would shift the
// indices the passes rely on.
ResolvedDiagram resolveDiagram(const LaidOutDiagram& laid, const TarloTheme& theme, const Appearance& a) {
    ResolvedDiagram r;
    r.surface = surfaceLook(laid.kind);
    // Labels come before the notes below, whose markdown is broken to the wrap width found here.
    // In the same way edgeColor must be set before the edge strokes, which take it as their
    // default.
    r.labels = laidOutLabels(laid, textMeasurer());
    r.edgeColor = defaultEdgeColor(a);
    r.nodes.reserve(laid.nodes.size());
    for (const LaidOutNode& n : laid.nodes) r.nodes.push_back(nodeLook(n, laid.kind, theme, a));
    r.edges.reserve(laid.edges.size());
    for (const LaidOutEdge& e : laid.edges) r.edges.push_back(edgeStroke(e.edge, theme, a, r.edgeColor));
    r.notes.reserve(laid.notes.size());
    for (size_t i = 0; i < laid.notes.size(); ++i)
        r.notes.push_back(markdownLines(laid.notes[i].note.text, MeasuredFont::noteBody,
                                        r.labels.notes[i].wrapWidth, a.accent, kNoteBlockStyle));
    // Marks are filled in just for kinds whose row has a resolver; for the others the vector stays
    // empty.
    if (const DiagramViewRow* row = rowOf(laid.kind); row && row->resolveMarks)
        r.marks = row->resolveMarks(laid, theme, a);
    return r;
}

// Returns a reference either into env's resolved diagram or to own, so both must outlive its use.
// own is the caller's storage and is left untouched when a resolved diagram is there; resolve is
// called only when there is none.
const std::vector<MarkColors>& kindMarks(const LaidOutDiagram& laid, const KindEnv& env, MarkResolver resolve,
                                         std::vector<MarkColors>& own) {
    if (env.resolved) return env.resolved->marks;
    own = resolve(laid, env.theme, env.a);
    return own;
}

void drawGraphSurface(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& given,
                      const ElementFilter& filter) {
    // One resolution serves the whole list of passes, where run makes or checks one per call. The
    // list is then chosen by the resolved diagram's surface look.
    Resolved resolved(laid, given);
    Pass pass{p, laid, given.theme, given.appearance, filter, *resolved};
    if ((*resolved).surface.sequence)
        for (PassFn f : kSequencePasses) f(pass);
    else
        for (PassFn f : kGraphPasses) f(pass);
}

bool addDiagramViews(std::span<const DiagramViewRow> rows) {
    std::vector<DiagramViewRow>& table = viewTable();
    for (const DiagramViewRow& row : rows) {
        // Drops an earlier row for the same kind, so the last one added wins, including over the
        // built-in rows and over a duplicate within rows.
        std::erase_if(table, [&](const DiagramViewRow& old) { return old.kind == row.kind; });
        table.push_back(row);
    }
    return true;
}

bool canDrawDiagramKind(DiagramKind kind) {
    return rowOf(kind) != nullptr;
}

void drawDiagram(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme, const Appearance& a,
                 const KindSettings& settings, const ElementFilter& filter, const ResolvedDiagram* resolved) {
    const DiagramViewRow* row = rowOf(laid.kind);
    // A kind without a row paints nothing at all, hint glyphs included.
    if (!row) return;
    // Declared outside the if because resolved may point into it until the drawing is done.
    std::optional<ResolvedDiagram> own;
    if (!resolved) resolved = &own.emplace(resolveDiagram(laid, theme, a));
    // Paired with the restore at the end, so the caller's painter gets its render hints back,
    // along with whatever pen, brush or clip the drawing changed.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    KindEnv env{theme, a, settings, resolved};
    env.filter = filter;
    if (drawsNothing(laid))
        drawNoticeCard(painter, QRectF(0, 0, laid.bounds.size.width, laid.bounds.size.height),
                       nothingToDrawNotice(), a);
    else
        row->draw(painter, laid, env);
    // Last, so the glyphs lie over the diagram, and also over the notice card when there is
    // nothing to draw.
    if (settings.hintsVisible) drawHintGlyphs(painter, laid, a);
    painter.restore();
}

bool fillsOfferedSpace(DiagramKind kind) {
    // viewTable's own list has no row for either kind; they draw once addDiagramViews has supplied
    // one.
    return kind == DiagramKind::pie || kind == DiagramKind::xychart;
}

void drawDiagramFilling(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme,
                        const Appearance& a, const KindSettings& settings, QSizeF offered,
                        double chartScale) {
    const DiagramViewRow* row = rowOf(laid.kind);
    if (!row) return;
    // Other kinds, and charts with nothing to draw, go through drawDiagram at their laid-out size,
    // which also takes care of the notice card.
    if (!fillsOfferedSpace(laid.kind) || drawsNothing(laid))
        return drawDiagram(painter, laid, theme, a, settings);
    // env keeps a pointer to this, so it must live until the row's draw returns. This path sets no
    // filter and draws no hint glyphs.
    const ResolvedDiagram resolved = resolveDiagram(laid, theme, a);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    KindEnv env{theme, a, settings, &resolved};
    env.chartFillsSpace = true;
    // An infinite or NaN scale becomes 1; other values, zero and negative ones included, are
    // passed on as they are.
    env.chartScale = std::isfinite(chartScale) ? chartScale : 1;
    env.offered = offered;
    row->draw(painter, laid, env);
    painter.restore();
}

std::optional<std::string> groupTitleShortenedAt(const LaidOutDiagram& laid, QPointF at) {
    const QFont font = measuredFont(MeasuredFont::groupLabel);
    // Later groups are drawn over earlier ones: the last whose title holds the point is seen.
    for (auto g = laid.groups.rbegin(); g != laid.groups.rend(); ++g) {
        // An unnamed group has no title to hit, so the search goes on to the groups beneath it.
        if (g->group.label.empty()) continue;
        const Rect& f = g->frame;
        const double inset = drawing::groupInset;
        // The title's strip is worked out here from the frame and inset, not read from the
        // resolved label boxes groupsPass draws with, so a change to where titles are placed has
        // to be made here too.
        const QRectF title(f.origin.x + inset, f.origin.y + inset, f.size.width - 2 * inset,
                           textMeasurer().size(g->group.label, MeasuredFont::groupLabel).height);
        if (!title.contains(at)) continue;
        // The topmost title under the point decides: if it fits in full the answer is none, even
        // when a shortened title lies beneath it.
        if (lineShortened(g->group.label, font, title.width())) return g->group.label;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tarlo
