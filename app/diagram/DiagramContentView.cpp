#include "app/diagram/DiagramContentView.h"

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DiffContentView.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/diagram/NodeView.h"
#include "app/diagram/NoteCard.h"
#include "app/diagram/QtGeometry.h"
#include "app/diagram/UnsupportedDiagramCard.h"
#include "app/theme/HexColor.h"
#include "engine/layout/LayoutMetrics.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarlo {

namespace {

std::optional<QRectF> optionalQRect(const std::optional<Rect>& r) {
    if (!r) return std::nullopt;
    return qrect(*r);
}

bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

// A chip shows the payload when the edge has no label.
bool isPayloadLabel(const Edge& edge) {
    return !edge.label && edge.payload;
}

// The resolved diagram a pass reads: the caller's when it fits laid, else one made here.
class Resolved {
  public:
    Resolved(const LaidOutDiagram& laid, const DiagramPaint& paint) {
        const ResolvedDiagram* given = paint.resolved;
        if (given && given->nodes.size() == laid.nodes.size() && given->edges.size() == laid.edges.size() &&
            given->groupCaptions.size() == laid.groups.size() && given->notes.size() == laid.notes.size()) {
            used_ = given;
        } else {
            own_ = resolveDiagram(laid, paint.theme, paint.appearance);
            used_ = &own_;
        }
    }
    const ResolvedDiagram& operator*() const { return *used_; }

  private:
    ResolvedDiagram own_;
    const ResolvedDiagram* used_ = nullptr;
};

struct Surface {
    QPainter& p;
    const LaidOutDiagram& laid;
    const TarloTheme& theme;
    const Appearance& a;
    const ElementFilter& filter;
    const ResolvedDiagram* resolvedOrNull = nullptr; // given to the passes that read it
    QColor edgeColor = defaultEdgeColor(a);

    const ResolvedDiagram& resolved() const { return *resolvedOrNull; }
    QColor frameStroke = withAlpha(a.secondary, 0.55);

    bool drawn(const std::string& id) const { return !filter || filter(id); }

    // A band's or fragment's colour word: palette name, else hex, else none.
    std::optional<QColor> resolved(const std::optional<std::string>& word) const {
        if (!word) return std::nullopt;
        return theme.color(*word, a.scheme);
    }

    double leftMarginEdge() const {
        if (laid.lifelines.empty()) return 0;
        double x = laid.lifelines.front().headFrame.origin.x;
        for (const Lifeline& l : laid.lifelines) x = std::min(x, l.headFrame.origin.x);
        return x;
    }

    void bands() {
        const double width = laid.bounds.size.width;
        for (const LaidOutBand& band : laid.seqBands)
            p.fillRect(QRectF(0, band.minY, width, band.maxY - band.minY),
                       withAlpha(resolved(band.color).value_or(a.secondary), 0.12));
        const double margin = leftMarginEdge();
        const double columnWidth = std::max(0.0, margin - 16);
        QFont labelFont = diagramFont(11, FontWeight::semibold), captionFont = diagramFont(9);
        for (const LaidOutBand& band : laid.seqBands) {
            if (columnWidth <= 0) continue;
            QSizeF label = textSize(band.label, labelFont, columnWidth, 2);
            bool caption = present(band.caption);
            QSizeF cap = caption ? textSize(*band.caption, captionFont, columnWidth, 2) : QSizeF();
            double total = label.height() + (caption ? 1 + cap.height() : 0);
            double left = margin / 2 - columnWidth / 2;
            double top = (band.minY + band.maxY) / 2 - total / 2;
            drawText(p, QRectF(left, top, columnWidth, label.height()), band.label, labelFont, a.secondary,
                     Qt::AlignLeft | Qt::AlignTop, 2);
            if (caption)
                drawText(p, QRectF(left, top + label.height() + 1, columnWidth, cap.height()), *band.caption,
                         captionFont, a.tertiary, Qt::AlignLeft | Qt::AlignTop, 2);
        }
    }

    static const char* keyword(SequenceFrameKind kind) {
        switch (kind) {
        case SequenceFrameKind::loop: return "loop";
        case SequenceFrameKind::alt: return "alt";
        case SequenceFrameKind::opt: return "opt";
        case SequenceFrameKind::par: return "par";
        case SequenceFrameKind::critical: return "critical";
        case SequenceFrameKind::brk: return "break";
        }
        return "";
    }

    void fragments() {
        for (const LaidOutFrame& f : laid.frames) {
            if (!drawn(f.id)) continue;
            QColor stroke = resolved(f.color).value_or(frameStroke);
            QRectF rect = qrect(f.rect);
            p.setPen(linePen(stroke, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(roundedRectPath(rect, 5));
            for (const LaidOutFrame::Divider& d : f.dividers) {
                p.setPen(linePen(stroke, 1, Qt::FlatCap, Qt::MiterJoin, {4, 3}));
                p.drawLine(QPointF(rect.left(), d.y), QPointF(rect.right(), d.y));
            }
        }
        QFont tabFont = measuredFont(MeasuredFont::fragmentKeyword), labelFont = measuredFont(MeasuredFont::fragmentLabel);
        for (const LaidOutFrame& f : laid.frames) {
            if (!drawn(f.id)) continue;
            std::optional<QColor> tint = resolved(f.color);
            QColor tabColor = tint.value_or(a.secondary);
            QRectF rect = qrect(f.rect);
            Size word = textMeasurer().size(keyword(f.kind), MeasuredFont::fragmentKeyword);
            QRectF tab(rect.left(), rect.top(), word.width + 10, word.height + 2);
            // Only the bottom-right corner is rounded.
            QPainterPath shape;
            shape.moveTo(tab.topLeft());
            shape.lineTo(tab.topRight());
            shape.lineTo(tab.right(), tab.bottom() - 6);
            shape.quadTo(tab.bottomRight(), QPointF(tab.right() - 6, tab.bottom()));
            shape.lineTo(tab.bottomLeft());
            shape.closeSubpath();
            p.fillPath(shape, a.textBackground);
            p.fillPath(shape, withAlpha(tabColor, 0.15));
            p.setPen(linePen(tint.value_or(frameStroke), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
            drawLine(p, tab.adjusted(5, 1, -5, -1), keyword(f.kind), tabFont, tabColor,
                     Qt::AlignLeft | Qt::AlignVCenter);
            // Captions wrap where the layout measured them: beside the tab, and under each divider,
            // on the page colour so lifelines and bars under them stay out of the text.
            auto caption = [&](const std::string& text, double wrap, QPointF at) {
                QString lines = measuredLines(text, MeasuredFont::fragmentLabel, wrap);
                QRectF box(at, linesSize(lines, labelFont) + QSizeF(1, 0));
                p.fillRect(box.adjusted(-2, 0, 2, 0), a.textBackground);
                drawLines(p, box, lines, labelFont, a.secondary, Qt::AlignLeft | Qt::AlignTop);
            };
            double lineHeight = fontStyle(MeasuredFont::fragmentLabel).lineHeight;
            if (present(f.label))
                caption(*f.label, rect.width() - tab.width() - 10,
                        QPointF(tab.right() + 4, tab.center().y() - lineHeight / 2));
            for (const LaidOutFrame::Divider& d : f.dividers)
                if (present(d.label)) caption(*d.label, rect.width() - 12, QPointF(rect.left() + 6, d.y + 2));
        }
    }

    void groups() {
        QFont labelFont = diagramFont(11, FontWeight::semibold), captionFont = measuredFont(MeasuredFont::nodeCaption);
        for (size_t i = 0; i < laid.groups.size(); ++i) {
            const LaidOutGroup& g = laid.groups[i];
            if (!drawn(g.id)) continue;
            if (isRegion(g)) continue;
            QRectF frame = qrect(g.frame);
            QPainterPath shape = roundedRectPath(frame, 8);
            p.fillPath(shape, withAlpha(a.secondary, 0.05));
            // A composite state is a state in its own right: a solid outline, not a dashed grouping.
            bool composite = laid.kind == DiagramKind::state;
            p.setPen(linePen(withAlpha(a.secondary, composite ? 0.6 : 0.35), 1, Qt::FlatCap, Qt::MiterJoin,
                             composite ? std::vector<double>{} : std::vector<double>{5, 4}));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
            QRectF inner = frame.adjusted(6, 6, -6, -6);
            QSizeF label = textSize(g.group.label, labelFont);
            drawLine(p, QRectF(inner.left(), inner.top(), inner.width(), label.height()), g.group.label,
                     labelFont, a.secondary, Qt::AlignLeft | Qt::AlignTop);
            const QString& caption = resolved().groupCaptions[i];
            if (!caption.isEmpty())
                drawLines(p,
                          QRectF(inner.left(), inner.top() + label.height() + 2, std::max(0.0, frame.width() - 12),
                                 linesSize(caption, captionFont).height()),
                          caption, captionFont, a.tertiary, Qt::AlignLeft | Qt::AlignTop);
            if (laid.kind == DiagramKind::state) regionDividers(g);
        }
    }

    // A concurrent region of a composite state: an unnamed group inside another.
    bool isRegion(const LaidOutGroup& g) const {
        return laid.kind == DiagramKind::state && g.group.label.empty() && g.group.parent;
    }

    // Regions are no frames of their own: dashed lines across their composite part each from the
    // next, halfway between the two, along the axis the regions are laid out on.
    void regionDividers(const LaidOutGroup& composite) {
        std::vector<QRectF> regions;
        for (const LaidOutGroup& g : laid.groups)
            if (isRegion(g) && g.group.parent == composite.id) regions.push_back(qrect(g.frame));
        if (regions.size() < 2) return;
        auto [left, right] = std::minmax_element(regions.begin(), regions.end(),
                                                 [](const QRectF& x, const QRectF& y) { return x.center().x() < y.center().x(); });
        auto [top, bottom] = std::minmax_element(regions.begin(), regions.end(),
                                                 [](const QRectF& x, const QRectF& y) { return x.center().y() < y.center().y(); });
        bool sideBySide = right->center().x() - left->center().x() >= bottom->center().y() - top->center().y();
        std::sort(regions.begin(), regions.end(), [&](const QRectF& x, const QRectF& y) {
            return sideBySide ? x.center().x() < y.center().x() : x.center().y() < y.center().y();
        });
        QRectF frame = qrect(composite.frame);
        double contentTop = top->top();
        for (const QRectF& r : regions) contentTop = std::min(contentTop, r.top());
        p.setPen(linePen(withAlpha(a.secondary, 0.6), 1, Qt::FlatCap, Qt::MiterJoin, {5, 4}));
        for (size_t k = 1; k < regions.size(); ++k) {
            if (sideBySide) {
                double x = (regions[k - 1].right() + regions[k].left()) / 2;
                p.drawLine(QPointF(x, contentTop), QPointF(x, frame.bottom()));
            } else {
                double y = (regions[k - 1].bottom() + regions[k].top()) / 2;
                p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
            }
        }
    }

    void lifelinesAndLeaders() {
        for (const Lifeline& l : laid.lifelines) {
            if (!drawn(l.id)) continue;
            p.setPen(linePen(withAlpha(edgeColor, 0.4), 1.2, Qt::FlatCap, Qt::MiterJoin, {4, 4}));
            p.drawLine(QPointF(l.x, l.top), QPointF(l.x, l.bottom));
            if (l.destroyed.value_or(false)) {
                // A destroyed participant's line ends in a cross at the message that destroyed it.
                constexpr double half = 7;
                p.setPen(linePen(edgeColor, 1.8, Qt::RoundCap, Qt::RoundJoin));
                p.drawLine(QPointF(l.x - half, l.bottom - half), QPointF(l.x + half, l.bottom + half));
                p.drawLine(QPointF(l.x - half, l.bottom + half), QPointF(l.x + half, l.bottom - half));
            }
        }
        if (laid.activations) {
            p.setPen(linePen(withAlpha(a.secondary, 0.55), 1));
            p.setBrush(a.controlBackground);
            for (const LaidOutActivation& b : *laid.activations)
                if (drawn(b.id)) p.drawRect(qrect(b.rect));
        }
        for (const LaidOutNote& n : laid.notes) {
            if (!n.leaderTo || !drawn(n.id)) continue;
            QRectF frame = qrect(n.frame);
            QPointF c = frame.center(), to = qpoint(*n.leaderTo), v = to - c;
            double s = std::numeric_limits<double>::infinity();
            if (v.x() != 0) s = std::min(s, frame.width() / 2 / std::abs(v.x()));
            if (v.y() != 0) s = std::min(s, frame.height() / 2 / std::abs(v.y()));
            QPointF from = std::isfinite(s) ? c + v * s : c;
            QColor color = withAlpha(edgeColor, 0.45);
            p.setPen(linePen(color, 1, Qt::FlatCap, Qt::MiterJoin, {3, 3}));
            p.drawLine(from, to);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(to, 2, 2);
        }
    }

    void mindMapBranch(const LaidOutEdge& e) {
        if (e.path.size() != 4) return;
        QPainterPath path(qpoint(e.path[0]));
        path.cubicTo(qpoint(e.path[1]), qpoint(e.path[2]), qpoint(e.path[3]));
        double width = e.depth >= 2 ? std::max(2.0, 3.5 - 0.6 * static_cast<double>(e.depth - 1)) : 3.5;
        std::optional<int> branch;
        if (e.branch) branch = static_cast<int>(*e.branch % 6);
        p.setPen(linePen(mindMapBranchColor(branch, a), width, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    void edges() {
        for (size_t i = 0; i < laid.edges.size(); ++i) {
            const LaidOutEdge& e = laid.edges[i];
            if (!drawn(e.id)) continue;
            if (laid.kind == DiagramKind::mindMap && e.edge.line == EdgeLine::solid &&
                e.edge.arrow == ArrowKind::none) {
                mindMapBranch(e);
                continue;
            }
            std::vector<QPointF> points;
            points.reserve(e.path.size());
            for (Point pt : e.path) points.push_back(qpoint(pt));
            std::optional<QPointF> labelPoint;
            if (e.labelPoint) labelPoint = qpoint(*e.labelPoint);
            std::optional<QSizeF> labelSize;
            if (e.labelSize) labelSize = QSizeF(e.labelSize->width, e.labelSize->height);
            drawEdge(p, e.edge, points, e.curved, e.headTrim, e.tailTrim, resolved().edges[i], edgeColor,
                     labelPoint, labelSize);
            if (e.edge.number && points.size() >= 2) messageNumber(points, e.edge);
        }
    }

    // A numbered message carries its number in a disc where it leaves its sender.
    // A tail arrowhead stays visible: the disc then sits just inside it.
    void messageNumber(const std::vector<QPointF>& points, const Edge& edge) {
        QFont font = diagramFont(9, FontWeight::semibold);
        std::string text = std::to_string(*edge.number);
        QSizeF size = textSize(text, font);
        double r = std::max(8.0, size.width() / 2 + 3);
        QPointF at = points.front();
        if (edge.tailArrow != ArrowKind::none) at.rx() += std::copysign(r + 12, points[1].x() - at.x());
        QRectF disc(at.x() - r, at.y() - 8, 2 * r, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(edgeColor);
        p.drawRoundedRect(disc, 8, 8);
        drawLine(p, disc, text, font, a.textBackground, Qt::AlignCenter);
    }

    void nodes() {
        for (size_t i = 0; i < laid.nodes.size(); ++i) {
            const LaidOutNode& n = laid.nodes[i];
            if (!drawn(n.id)) continue;
            QRectF frame = qrect(n.frame);
            if (laid.kind == DiagramKind::mindMap) {
                std::optional<int> branch;
                if (n.branch) branch = static_cast<int>(*n.branch % 6);
                drawMindMapNode(p, resolved().nodes[i].label, frame, n.depth == 0, n.depth,
                                mindMapBranchColor(branch, a), a);
            } else {
                drawNode(p, n.node, frame, resolved().nodes[i], a);
            }
        }
    }

    void chips() {
        for (size_t i = 0; i < laid.edges.size(); ++i) {
            const LaidOutEdge& e = laid.edges[i];
            if (drawn(e.id) && (e.tailLabelFrame || e.headLabelFrame))
                drawEdgeEndLabels(p, e.edge, optionalQRect(e.tailLabelFrame), optionalQRect(e.headLabelFrame), a);
            if (resolved().chips[i].isEmpty() || !e.labelPoint || !drawn(e.id)) continue;
            drawEdgeLabelChip(p, qpoint(*e.labelPoint), resolved().chips[i], isPayloadLabel(e.edge), a);
        }
    }

    void notes() {
        for (size_t i = 0; i < laid.notes.size(); ++i) {
            const LaidOutNote& n = laid.notes[i];
            if (!drawn(n.id)) continue;
            if (laid.kind == DiagramKind::sequence)
                drawNoteCaption(p, qrect(n.frame), resolved().notes[i], a);
            else
                drawNoteCard(p, qrect(n.frame), n.note.text, a);
        }
    }
};

void drawGraph(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    drawGraphSurface(painter, laid, {env.theme, env.a, env.resolved});
}

void drawDiff(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    drawDiffContent(painter, laid, env.theme, env.a);
}

void drawUnsupported(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!env.settings.unsupportedBanner) return;
    QRectF bounds(0, 0, laid.bounds.size.width, laid.bounds.size.height);
    drawUnsupportedDiagramCard(painter, bounds, laid.unsupportedKeyword, env.a);
}

// The view table: this library's rows, then those added from above.
std::vector<DiagramViewRow>& viewTable() {
    static std::vector<DiagramViewRow> rows = {
        {DiagramKind::sequence, &drawGraph},
        {DiagramKind::flowchart, &drawGraph},
        {DiagramKind::architecture, &drawGraph},
        {DiagramKind::classDiagram, &drawGraph},
        {DiagramKind::er, &drawGraph},
        {DiagramKind::state, &drawGraph},
        {DiagramKind::mindMap, &drawGraph},
        {DiagramKind::conceptMap, &drawGraph},
        {DiagramKind::diff, &drawDiff},
        {DiagramKind::unknown, &drawUnsupported},
    };
    return rows;
}

const DiagramViewRow* rowOf(DiagramKind kind) {
    for (const DiagramViewRow& row : viewTable())
        if (row.kind == kind) return &row;
    return nullptr;
}

} // namespace

void drawBands(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    if (!laid.seqBands.empty()) Surface{p, laid, paint.theme, paint.appearance, filter}.bands();
}

void drawFrames(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    if (!laid.frames.empty()) Surface{p, laid, paint.theme, paint.appearance, filter}.fragments();
}

void drawGroups(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    if (!laid.groups.empty()) Surface{p, laid, paint.theme, paint.appearance, filter, &*Resolved(laid, paint)}.groups();
}

void drawLifelines(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    Surface{p, laid, paint.theme, paint.appearance, filter}.lifelinesAndLeaders();
}

void drawEdges(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    Surface{p, laid, paint.theme, paint.appearance, filter, &*Resolved(laid, paint)}.edges();
}

void drawNodes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    Surface{p, laid, paint.theme, paint.appearance, filter, &*Resolved(laid, paint)}.nodes();
}

void drawChips(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    Surface{p, laid, paint.theme, paint.appearance, filter, &*Resolved(laid, paint)}.chips();
}

void drawNotes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter) {
    if (!laid.notes.empty()) Surface{p, laid, paint.theme, paint.appearance, filter, &*Resolved(laid, paint)}.notes();
}

ResolvedDiagram resolveDiagram(const LaidOutDiagram& laid, const TarloTheme& theme, const Appearance& a) {
    ResolvedDiagram r;
    r.edgeColor = defaultEdgeColor(a);
    r.nodes.reserve(laid.nodes.size());
    for (const LaidOutNode& n : laid.nodes) {
        if (laid.kind == DiagramKind::mindMap) {
            NodeLook look;
            look.label = measuredLines(n.node.label, mindMapFont(n.depth == 0, n.depth),
                                       std::numeric_limits<double>::infinity());
            r.nodes.push_back(std::move(look));
        } else {
            r.nodes.push_back(nodeLook(n.node, theme, a, n.frame.size.width));
        }
    }
    r.edges.reserve(laid.edges.size());
    r.chips.reserve(laid.edges.size());
    for (const LaidOutEdge& e : laid.edges) {
        r.edges.push_back(edgeStroke(e.edge, theme, a, r.edgeColor));
        std::optional<std::string> text = LayoutMetrics::edgeLabelText(e.edge);
        MeasuredFont font = edgeLabelFont(isPayloadLabel(e.edge));
        // The label box was measured at this width, so the lines break where they did then.
        double wrap = e.labelSize ? e.labelSize->width - fontStyle(font).padWidth
                                  : std::numeric_limits<double>::infinity();
        r.chips.push_back(text ? measuredLines(*text, font, wrap) : QString());
    }
    // A caption breaks where the layout measured it for the group's header.
    r.groupCaptions.reserve(laid.groups.size());
    for (const LaidOutGroup& g : laid.groups)
        r.groupCaptions.push_back(present(g.group.caption)
                                      ? measuredLines(*g.group.caption, MeasuredFont::nodeCaption,
                                                      std::max(g.frame.size.width - 12, 40.0))
                                      : QString());
    // Sequence notes are captions broken here; other notes are cards that break their own text.
    r.notes.reserve(laid.notes.size());
    for (const LaidOutNote& n : laid.notes)
        r.notes.push_back(laid.kind == DiagramKind::sequence ? noteCaptionLines(n.note.text, n.frame.size.width, a)
                                                             : MarkdownLines());
    if (const DiagramViewRow* row = rowOf(laid.kind); row && row->resolveMarks)
        r.marks = row->resolveMarks(laid, theme, a);
    return r;
}

const std::vector<MarkColors>& kindMarks(const LaidOutDiagram& laid, const KindEnv& env, MarkResolver resolve,
                                         std::vector<MarkColors>& own) {
    if (env.resolved) return env.resolved->marks;
    own = resolve(laid, env.theme, env.a);
    return own;
}

void drawGraphSurface(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& given,
                      const ElementFilter& filter) {
    Resolved resolved(laid, given);
    DiagramPaint paint(given.theme, given.appearance, &*resolved);
    drawBands(p, laid, paint, filter);
    drawGroups(p, laid, paint, filter);
    drawLifelines(p, laid, paint, filter);
    // Over the activation bars, so a fragment's tab and captions stay readable.
    drawFrames(p, laid, paint, filter);
    drawEdges(p, laid, paint, filter);
    drawNodes(p, laid, paint, filter);
    drawChips(p, laid, paint, filter);
    drawNotes(p, laid, paint, filter);
}

bool addDiagramViews(std::span<const DiagramViewRow> rows) {
    std::vector<DiagramViewRow>& table = viewTable();
    for (const DiagramViewRow& row : rows) {
        std::erase_if(table, [&](const DiagramViewRow& old) { return old.kind == row.kind; });
        table.push_back(row);
    }
    return true;
}

bool canDrawDiagramKind(DiagramKind kind) {
    return rowOf(kind) != nullptr;
}

void drawDiagram(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme, const Appearance& a,
                 const KindSettings& settings) {
    const DiagramViewRow* row = rowOf(laid.kind);
    if (!row) return;
    const ResolvedDiagram resolved = resolveDiagram(laid, theme, a);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    row->draw(painter, laid, KindEnv{theme, a, settings, &resolved});
    painter.restore();
}

} // namespace tarlo
