/*
 * Works out how a node looks and paints it into a frame. nodeLook gathers colours, pen, texts and
 * parsed Markdown into a NodeLook, with text boxes measured from the frame's corner, so the same
 * look can be painted wherever the frame is moved. drawNode then picks a painter by shape:
 * terminals and bars take just the appearance's primary colour, while role glyphs, member boxes
 * and plain outlines draw from the look. Mind map topics have their own painter, which gets a
 * branch colour and finished text in place of a look.
 */
#include "app/diagram/NodeView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/diagram/QtGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/text/Text.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tarlo {

namespace {

// Undoes the sRGB curve for one channel from 0 to 1, giving linear light. The luminance weights in
// nodeColors hold for linear values, not for the stored ones.
double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QPen strokePen(const NodeColors& colors) {
    return linePen(colors.stroke, colors.strokeWidth, Qt::FlatCap, Qt::MiterJoin, colors.dashes);
}

void drawBar(QPainter& p, const QRectF& frame, const Appearance& a) {
    p.fillPath(nodeOutlinePath(NodeShape::bar, frame), a.primary);
}

void drawTerminal(QPainter& p, NodeShape shape, const QRectF& frame, const Appearance& a) {
    double d = std::min(frame.width(), frame.height());
    QRectF circle(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(a.primary);
    if (shape == NodeShape::start) {
        p.drawEllipse(circle);
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(linePen(a.primary, 2));
        p.drawEllipse(circle.adjusted(1, 1, -1, -1)); // the ring lies inside the edge
        p.setPen(Qt::NoPen);
        p.setBrush(a.primary);
        // The ring covers the outer 2 of the radius and the dot starts 4 in, which leaves a gap 2
        // wide. A circle must be more than 8 across to have room for the dot.
        p.drawEllipse(circle.adjusted(4, 4, -4, -4));
    }
    p.restore();
}

// A person glyph: head and shoulders, drawn so no icon font is needed.
void drawPersonGlyph(QPainter& p, QPointF topCentre, double size, const QColor& color) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The parts add up to 0.98 of size: head 0.42, gap 0.06, body 0.5. At size 18 the head is 7.56
    // high and the shoulders end 17.64 below topCentre, so the glyph stays within its height.
    double head = size * 0.42;
    p.drawEllipse(QRectF(topCentre.x() - head / 2, topCentre.y(), head, head));
    QRectF body(topCentre.x() - size * 0.4, topCentre.y() + head + size * 0.06, size * 0.8, size * 0.5);
    QPainterPath torso;
    torso.addRoundedRect(body, size * 0.25, size * 0.25);
    p.drawPath(torso);
    p.restore();
}

// A boundary (a circle against a wall), a control (a circle with an arrowhead on its top) or an
// entity (a circle on a line), 18 high from topCentre.
void drawRoleGlyph(QPainter& p, NodeShape shape, QPointF topCentre, const QColor& color) {
    p.save();
    p.setPen(linePen(color, 1.6, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double r = 7;
    // The boundary reaches 15 to the left of its circle's centre, for the wall, and 7 to the
    // right. Moving the centre by 4 puts both ends 11 from topCentre, so the whole figure is
    // centred and not just the circle.
    const QPointF c = topCentre + QPointF(shape == NodeShape::boundary ? 4 : 0, 9);
    p.drawEllipse(c, r, r);
    if (shape == NodeShape::boundary) {
        p.drawLine(QPointF(c.x() - r - 8, c.y() - r), QPointF(c.x() - r - 8, c.y() + r));
        p.drawLine(QPointF(c.x() - r - 8, c.y()), QPointF(c.x() - r, c.y()));
    } else if (shape == NodeShape::control) {
        // Both strokes start at the tip, just right of the circle's top, and open to the right, so
        // the arrowhead points left along the circle.
        p.drawLine(QPointF(c.x() + 1, c.y() - r), QPointF(c.x() + 5, c.y() - r - 3.5));
        p.drawLine(QPointF(c.x() + 1, c.y() - r), QPointF(c.x() + 5, c.y() - r + 3.5));
    } else {
        p.drawLine(QPointF(c.x() - r, c.y() + r + 1.5), QPointF(c.x() + r, c.y() + r + 1.5));
    }
    p.restore();
}

// The figure stands 18 high, 2 above the name's box.
void drawActor(QPainter& p, NodeShape shape, const QRectF& frame, const NodeLook& look) {
    const LabelLines& label = look.texts.label;
    // The label's box is relative to the frame, as nodeLook left it, so the frame's top is added
    // here and its corner is handed to drawLabel below.
    const QPointF top(frame.center().x(), frame.top() + label.box.origin.y - 20);
    if (shape == NodeShape::actor)
        drawPersonGlyph(p, top, 18, look.colors.text);
    else
        drawRoleGlyph(p, shape, top, look.colors.text);
    drawLabel(p, label, look.colors.text, Qt::AlignHCenter | Qt::AlignTop, frame.topLeft());
}

// Whether a row holds Markdown marks: a pair of stars or underscores around a word, or backticks.
bool hasMarkdownMarks(std::string_view text) {
    // One backtick is enough, paired or not; stars and underscores have to pass the pair test
    // below.
    if (text.find('`') != std::string_view::npos) return true;
    for (char mark : {'*', '_'})
        for (size_t open = text.find(mark); open != std::string_view::npos && open + 1 < text.size();
             open = text.find(mark, open + 1)) {
            const size_t close = text.find(mark, open + 1);
            if (close == std::string_view::npos) break;
            // «_id_» inside a name is a name, «a * b» no emphasis.
            const bool wordStart = open == 0 || !std::isalnum(static_cast<unsigned char>(text[open - 1]));
            // In «**bold**» the first star finds its neighbour with nothing between and fails; the
            // second star then pairs with the one after the «d» and passes. In «snake_case_name»
            // both underscores follow a letter, so neither can open a pair.
            if (wordStart && close > open + 1 && text[open + 1] != ' ' && text[close - 1] != ' ') return true;
        }
    return false;
}

// Paints from the back forward: fill, header band, name, separators, rows, and the border last so
// that the band and the separators cannot cover it.
void drawMemberBox(QPainter& p, const Node& node, const QRectF& frame, const NodeLook& look,
                   const Appearance& a) {
    const NodeColors& colors = look.colors;
    QPainterPath box = roundedRectPath(frame, MemberBox::kCornerRadius);
    p.save();
    p.fillPath(box, colors.fill);
    // The header band and the separators are plain rectangles as wide as the frame; the clip cuts
    // them to the rounded corners.
    p.setClipPath(box);
    // A stereotype line sits above the name and deepens the header; without members the header
    // is the whole box.
    const double extra = MemberBox::headerExtra(node);
    const double headerHeight = node.members.empty() ? frame.height() : MemberBox::kHeaderHeight + extra;
    QRectF header(frame.left(), frame.top(), frame.width(), headerHeight);
    // A thin wash of the stroke colour over the fill already painted, so the header follows the
    // node's own colours.
    p.fillRect(header, withAlpha(colors.stroke, 0.16));
    const bool isClass = node.shape == NodeShape::classBox;
    if (extra > 0) {
        QFont italic = measuredFont(MeasuredFont::nodeCaption);
        italic.setItalic(true);
        drawLine(p,
                 QRectF(frame.left() + 6, frame.top() + 3, frame.width() - 12, MemberBox::kStereotypeHeight),
                 MemberBox::stereotypeLine(node), italic, withAlpha(colors.text, 0.75), Qt::AlignCenter);
    }
    const LabelLines& name = look.texts.label;
    // The name has one line in the header either way: nodeLook parsed the Markdown without a wrap
    // width, and plain lines are joined again below, so «Order» and «Item» read «Order Item».
    if (node.labelIsMarkdown) {
        drawMarkdownLines(p, qrect(name.box).translated(frame.topLeft()), look.markdown, name.style,
                          colors.text);
    } else {
        QStringList nameLines;
        for (const std::string& line : name.lines) nameLines.push_back(qtext(line));
        drawLine(p, qrect(name.box).translated(frame.topLeft()),
                 nameLines.join(QLatin1Char(' ')).toStdString(), measuredFont(name.style), colors.text,
                 Qt::AlignCenter);
    }
    // The rows move down by the same extra height as the header; leaving it out would let a
    // stereotype push the name into the first row.
    const double firstRow = frame.top() + MemberBox::kFirstRowTop + extra;
    if (!node.members.empty())
        p.fillRect(QRectF(frame.left(), frame.top() + headerHeight, frame.width(), 1), a.separator);
    // Divider and rows both take their offsets from MemberBox with the same pitch, counted from
    // firstRow. Changing the pitch or the origin for one alone would put the divider through a
    // row.
    if (auto divider = MemberBox::dividerOffset(node, MemberBox::kRowPitch))
        p.fillRect(QRectF(frame.left(), firstRow + *divider, frame.width(), 1), a.separator);
    // Member notes are not drawn here: each shows as a compact hint badge at its row's end.
    QFont mono = measuredFont(MeasuredFont::classMember);
    for (size_t i = 0; i < node.members.size(); ++i) {
        QRectF row(frame.left() + MemberBox::kRowInset,
                   firstRow + MemberBox::rowOffset(node, i, MemberBox::kRowPitch),
                   frame.width() - 2 * MemberBox::kRowInset, MemberBox::kRowPitch);
        if (isClass) {
            const ClassMember member = classMember(node.members[i]);
            // A copy for each row, so that the underline or italic of one member does not carry
            // over to the next.
            QFont font = mono;
            font.setUnderline(member.isStatic);
            font.setItalic(member.isAbstract);
            drawLine(p, row, classTextShown(member.text), font, a.primary, Qt::AlignLeft | Qt::AlignVCenter);
        } else if (hasMarkdownMarks(node.members[i])) {
            // A requirement's field or an attribute's comment written with emphasis or code.
            const MarkdownLines lines = markdownLines(node.members[i], MeasuredFont::classMember,
                                                      std::numeric_limits<double>::infinity(), a.accent);
            // The lines were made without a width limit, so the text does not wrap into the row
            // below; the height is needed to centre them, as no alignment is passed.
            const double height = markdownLinesHeight(lines, MeasuredFont::classMember);
            drawMarkdownLines(p, QRectF(row.left(), row.center().y() - height / 2, row.width(), height),
                              lines, mono, a.primary);
        } else {
            drawLine(p, row, node.members[i], mono, a.primary, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // The clip has to go before the border is stroked: half the pen's width lies outside the box
    // and would be cut off.
    p.restore();
    p.save();
    p.setPen(look.stroke);
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
    p.restore();
}

void drawOutlined(QPainter& p, const Node& node, const QRectF& frame, const NodeLook& look) {
    const NodeColors& colors = look.colors;
    p.save();
    p.setPen(look.stroke);
    p.setBrush(Qt::NoBrush);
    // Back to front: each piece covers the lines of the pieces behind it.
    // An open mark (a brace's point) turns back on itself, where a mitred corner would spike.
    QPen mark = look.stroke;
    mark.setJoinStyle(Qt::RoundJoin);
    // Each piece is filled and stroked before the next one starts. Filling them all first would
    // let the lines of a rear piece show through the pieces in front.
    for (const OutlinePiece& piece : nodeOutlinePieces(node.shape, frame)) {
        if (piece.filled) p.fillPath(piece.path, colors.fill);
        p.setPen(piece.filled ? look.stroke : mark);
        p.drawPath(piece.path);
    }
    p.restore();
    if (node.shape == NodeShape::person)
        drawPersonGlyph(p, QPointF(frame.center().x(), frame.top() + 6), drawing::personGlyphSize,
                        colors.text);
    // Shapes that show no label end here, with the outline and any glyph already painted.
    if (!outlineShowsLabel(node.shape)) return;

    const LabelLines& label = look.texts.label;
    const LabelLines& caption = look.texts.caption;
    const QPointF at = frame.topLeft();
    // A state's descriptions stand in a compartment under its name.
    if (node.shape == NodeShape::stateNode && !caption.empty() && !node.labelIsMarkdown) {
        // Half the gap above the caption's box, so the line has room on both sides.
        const double y = at.y() + caption.box.origin.y - MemberBox::kStateDescriptionGap / 2;
        p.fillRect(QRectF(frame.left(), y, frame.width(), 1), colors.stroke);
    }
    if (!node.labelIsMarkdown) {
        drawLabel(p, label, colors.text, Qt::AlignHCenter | Qt::AlignTop, at);
        drawLabel(p, caption, withAlpha(colors.text, drawing::nodeCaptionAlpha),
                  Qt::AlignHCenter | Qt::AlignTop, at);
        return;
    }
    // Styled lines are as tall as the painter sets them: the label and caption are stacked here.
    QRectF inner = qrect(label.box).translated(at);
    double labelHeight = markdownLinesHeight(look.markdown, MeasuredFont::nodeBody);
    // Label and caption are centred as one block with 2 between them, around the middle of the
    // label's box. A label 20 high with a caption of 12 makes 34, so the block starts 17 above
    // that middle.
    double total = labelHeight + (caption.empty() ? 0 : 2 + caption.size.height);
    double top = inner.center().y() - total / 2;
    drawMarkdownLines(p, QRectF(inner.left(), top, inner.width(), labelHeight), look.markdown,
                      MeasuredFont::nodeBody, colors.text);
    if (!caption.empty())
        drawLines(p, QRectF(inner.left(), top + labelHeight + 2, inner.width(), caption.size.height),
                  look.caption, measuredFont(caption.style),
                  withAlpha(colors.text, drawing::nodeCaptionAlpha), Qt::AlignHCenter | Qt::AlignTop);
}

} // namespace

// Reads a colour name or an rgb or hsl function, in any letter case. Nothing comes back for a word
// that is missing, empty, malformed or written with a hash; nodeColors then asks the theme.
std::optional<QColor> cssColour(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    const QString text =
        QString::fromUtf8(word->data(), static_cast<qsizetype>(word->size())).trimmed().toLower();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) return std::nullopt;
    const bool rgb = text.startsWith(QLatin1String("rgb")), hsl = text.startsWith(QLatin1String("hsl"));
    if (!rgb && !hsl) {
        if (!QColor::isValidColorName(text) || text == QLatin1String("transparent")) return std::nullopt;
        return QColor::fromString(text);
    }
    const qsizetype open = text.indexOf(QLatin1Char('(')), close = text.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) return std::nullopt;
    // Commas or spaces between the values, a slash before the alpha.
    QStringList parts = text.mid(open + 1, close - open - 1)
                            .replace(QLatin1Char('/'), QLatin1Char(' '))
                            .replace(QLatin1Char(','), QLatin1Char(' '))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 3) return std::nullopt;
    // Brings one value to a share of its whole: «128» of 255 is about 0.502, «120deg» of 360 about
    // 0.333, and a percentage is divided by 100 whatever the whole is. Text that is not a number
    // gives nothing, which rejects the entire colour below.
    auto value = [&](int i, double whole) {
        QString p = parts[i];
        const bool percent = p.endsWith(QLatin1Char('%'));
        p.remove(QLatin1Char('%')).remove(QLatin1String("deg"));
        bool ok = false;
        const double v = p.toDouble(&ok);
        if (!ok) return std::optional<double>();
        return std::optional<double>(percent ? v / 100 : v / whole);
    };
    // The alpha is read only when a fourth value exists and is 1 otherwise. In «rgb(255 0 0 /
    // 50%)» the slash has become a space, so the fourth value is «50%» and the alpha 0.5.
    const std::optional<double> alpha = parts.size() > 3 ? value(3, 1) : std::optional<double>(1.0);
    const auto a = value(0, rgb ? 255 : 360), b = value(1, rgb ? 255 : 100), c = value(2, rgb ? 255 : 100);
    if (!a || !b || !c || !alpha) return std::nullopt;
    auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    if (rgb) return QColor::fromRgbF(unit(*a), unit(*b), unit(*c), unit(*alpha));
    // Hue is an angle and wraps, while the other values are clamped. The remainder keeps its sign,
    // so -90 degrees gives -0.25 and becomes 0.75, which is 270 degrees.
    double hue = std::fmod(*a, 1.0);
    if (hue < 0) hue += 1;
    return QColor::fromHslF(static_cast<float>(hue), unit(*b), unit(*c), unit(*alpha));
}

// Each written colour wins. A missing stroke or text colour is derived from the fill when one is
// written, and otherwise comes from the appearance, so the fill has to be settled first.
NodeColors nodeColors(const NodeStyle& style, const TarloTheme& theme, const Appearance& a) {
    NodeColors c;
    // A colour name is the named colour, unless the document's palette gives that name a
    // colour of its own.
    auto written = [&](const std::optional<std::string>& word) {
        if (std::optional<QColor> css = cssColour(word)) {
            const std::string key = lowercased(trim(*word));
            const auto own = theme.palette.find(key), builtin = builtinNamedColors().find(key);
            // The CSS colour is used if the palette lacks the name or merely repeats the built-in
            // entry. If the document has changed «red», the two entries differ and the theme
            // answers below.
            if (own == theme.palette.end() ||
                (builtin != builtinNamedColors().end() && own->second == builtin->second))
                return css;
        }
        return theme.color(word, a.scheme);
    };
    std::optional<QColor> fill = written(style.fill);
    c.fill = fill.value_or(a.controlBackground);
    if (std::optional<QColor> stroke = written(style.stroke)) {
        c.stroke = *stroke;
    } else if (fill) {
        QColor f = fill->toRgb();
        // The fill darkened to 70 percent with its alpha kept: (200, 100, 50) gives (140, 70, 35).
        c.stroke = QColor::fromRgbF(f.redF() * 0.7f, f.greenF() * 0.7f, f.blueF() * 0.7f, f.alphaF());
    } else {
        c.stroke = withAlpha(a.secondary, drawing::nodeStrokeAlpha);
    }
    if (std::optional<QColor> text = written(style.color)) {
        c.text = *text;
    } else if (fill) {
        QColor f = fill->toRgb();
        double l = 0.2126 * linear(f.redF()) + 0.7152 * linear(f.greenF()) + 0.0722 * linear(f.blueF());
        // At a luminance of about 0.179 black and white have the same contrast, near 4.6 to 1.
        // Pure red, at 0.2126, gets black text; pure blue, at 0.0722, gets white. The fill's alpha
        // plays no part.
        c.text = l > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
    } else {
        c.text = a.primary;
    }
    c.strokeWidth = style.strokeWidth.value_or(drawing::nodeStrokeWidth);
    c.dashes = dashLengths(style.strokeDashArray);
    return c;
}

// Splits the classifier sign off a class member: $ marks it static, * abstract. The sign may end
// the text or follow the last closing bracket, so «count()$» becomes «count()» and «all()* List»
// becomes «all() List». A member without a sign is returned exactly as given, trailing blanks
// included.
ClassMember classMember(std::string_view member) {
    ClassMember m{std::string(member)};
    std::string& t = m.text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    size_t at = std::string::npos;
    if (!t.empty() && (t.back() == '$' || t.back() == '*'))
        at = t.size() - 1;
    else if (size_t close = t.rfind(')'); close != std::string::npos && close + 1 < t.size() &&
                                          (t[close + 1] == '$' || t[close + 1] == '*'))
        at = close + 1;
    // A lone sign is a member named so, not a classifier.
    if (at == std::string::npos || at == 0) return {std::string(member)};
    (t[at] == '$' ? m.isStatic : m.isAbstract) = true;
    // Just the sign is removed, so a return type written after it stays in the text.
    t.erase(at, 1);
    return m;
}

NodeLook nodeLook(const LaidOutNode& n, DiagramKind kind, const TarloTheme& theme, const Appearance& a) {
    NodeLook look;
    look.colors = nodeColors(n.node.style, theme, a);
    look.stroke = strokePen(look.colors);
    // Set after the pen was made, so this changes the text and the figure drawn in the text colour
    // but not look.stroke.
    if (isSequenceGlyph(n.node.shape))
        look.colors.text = theme.color(n.node.style.stroke, a.scheme).value_or(a.secondary);
    look.texts = nodeTexts(n, kind, textMeasurer());
    // Boxes from the frame's corner, so a node drawn elsewhere (dragged) keeps its texts.
    for (LabelLines* t : {&look.texts.label, &look.texts.caption}) {
        // With a frame at (100, 50), a label box at (110, 58) becomes (10, 8). The painters add
        // the corner of the frame they are given, so leaving this out would count the position
        // twice.
        t->box.origin.x -= n.frame.origin.x;
        t->box.origin.y -= n.frame.origin.y;
    }
    look.label = qlines(look.texts.label);
    look.caption = qlines(look.texts.caption);
    // The cases differ in font and in where lines may break: the first two set no width limit, the
    // last wraps at the width the label was laid out with. The order matters, as a class box with
    // a member box must be caught before the last case.
    if (n.node.labelIsMarkdown && kind == DiagramKind::mindMap)
        // Lines break where the text does, as the map sized the node.
        look.markdown = markdownLines(n.node.label, mindMapFont(n.depth == 0, n.depth),
                                      std::numeric_limits<double>::infinity(), a.accent);
    else if (n.node.labelIsMarkdown && hasMemberBox(n.node))
        // A box's name stays on one line in its header band.
        look.markdown = markdownLines(n.node.label, look.texts.label.style,
                                      std::numeric_limits<double>::infinity(), a.accent);
    else if (n.node.labelIsMarkdown && !isSequenceGlyph(n.node.shape))
        look.markdown =
            markdownLines(n.node.shape == NodeShape::classBox ? classTextShown(n.node.label) : n.node.label,
                          MeasuredFont::nodeBody, look.texts.label.wrapWidth, a.accent);
    return look;
}

NodeLook nodeLook(const Node& node, const TarloTheme& theme, const Appearance& a,
                  std::optional<QSizeF> frameSize) {
    // The measured size serves when the caller gives none. The node is placed at the origin and
    // treated as part of a flowchart, so its text boxes are already relative to the frame.
    Size size = LayoutMetrics::nodeSize(node, textMeasurer());
    if (frameSize) size = {frameSize->width(), frameSize->height()};
    return nodeLook(LaidOutNode{.id = node.id, .node = node, .frame = {{0, 0}, size}}, DiagramKind::flowchart,
                    theme, a);
}

void drawNode(QPainter& p, const Node& node, const QRectF& frame, const NodeLook& look, const Appearance& a) {
    switch (node.shape) {
    case NodeShape::start:
    case NodeShape::end: drawTerminal(p, node.shape, frame, a); return;
    case NodeShape::bar: drawBar(p, frame, a); return;
    case NodeShape::actor:
    case NodeShape::boundary:
    case NodeShape::control:
    case NodeShape::entityGlyph: drawActor(p, node.shape, frame, look); return;
    default: break;
    }
    // The shapes handled above have returned by now, so a member box is considered just for the
    // remaining ones; what has none is drawn as an outline with its label.
    if (hasMemberBox(node))
        drawMemberBox(p, node, frame, look, a);
    else
        drawOutlined(p, node, frame, look);
}

void drawNode(QPainter& p, const Node& node, const QRectF& frame, const TarloTheme& theme,
              const Appearance& a) {
    // The texts are placed in the frame drawn, so a frame taller than the layout's keeps them
    // centred.
    drawNode(p, node, frame, nodeLook(node, theme, a, frame.size()), a);
}

// The root test comes first, whatever the depth. Below it, depth 1 is a branch and any other depth
// counts as a leaf.
MeasuredFont mindMapFont(bool isRoot, int64_t depth) {
    if (isRoot) return MeasuredFont::mindMapRoot;
    return depth == 1 ? MeasuredFont::mindMapBranch : MeasuredFont::mindMapLeaf;
}

// The Markdown lines, if given, are drawn in place of the label; they are only read during the
// call. Branch colour and shape matter for topics below the root, as the root is always a capsule
// in the appearance's colours.
void drawMindMapNode(QPainter& p, const QString& label, const QRectF& frame, bool isRoot, int64_t depth,
                     const QColor& branchColor, const Appearance& a, const MarkdownLines* markdown, bool icon,
                     NodeShape shape) {
    QFont font = measuredFont(mindMapFont(isRoot, depth));
    // The root label is semibold, as the page sets it; it was measured a little bolder, so it fits.
    if (isRoot) font.setWeight(QFont::DemiBold);
    // An icon is one generic mark (no icon font is shipped) before the label, which keeps the rest.
    auto text = [&](QRectF rect) {
        // The mark changes the painter's pen and brush, so both branches below call this after
        // stroking their outline. The rectangle is a copy, because its left side moves past the
        // mark.
        if (icon) {
            constexpr double size = drawing::mindIconSize;
            const QRectF mark(rect.left(), rect.center().y() - size / 2, size, size);
            p.setPen(linePen(a.secondary, 1.3));
            p.setBrush(Qt::NoBrush);
            // The inset is half the pen's width, which keeps the ring's outer edge inside the
            // mark's square.
            p.drawEllipse(mark.adjusted(0.65, 0.65, -0.65, -0.65));
            p.setPen(Qt::NoPen);
            p.setBrush(a.secondary);
            p.drawEllipse(mark.center(), size / 5, size / 5);
            rect.setLeft(rect.left() + size + drawing::mindIconGap);
        }
        if (markdown)
            drawMarkdownLines(p, rect, *markdown, font, a.primary);
        else
            drawLines(p, rect, label, font, a.primary, Qt::AlignCenter);
    };
    p.save();
    if (isRoot) {
        QPainterPath capsule = roundedRectPath(frame, std::min(frame.width(), frame.height()) / 2);
        // A soft shadow: black at 0.1, 2 down, spread over a few rings.
        for (int i = 3; i >= 1; --i) {
            // The largest ring comes first and each smaller one darkens it further, so the shadow
            // is one layer at its rim and three near the capsule. Three layers of alpha 8 out of
            // 255 add up to about 0.09. The radius grows with the ring to keep the ends round.
            QPainterPath ring = roundedRectPath(frame.translated(0, 2).adjusted(-i, -i, i, i),
                                                std::min(frame.width(), frame.height()) / 2 + i);
            p.fillPath(ring, QColor(0, 0, 0, 8));
        }
        // Covers the middle of the shadow, which would otherwise show through behind the text.
        p.fillPath(capsule, a.textBackground);
        const bool dark = a.scheme == ColorScheme::dark;
        p.setPen(linePen(
            withAlpha(a.secondary, dark ? drawing::mindRootStrokeAlphaDark : drawing::mindRootStrokeAlpha),
            1));
        p.drawPath(capsule);
        text(frame.adjusted(10, 0, -10, 0));
    } else {
        // A topic in its written shape: square, circle, hexagon, cloud, bang; else the rounded box.
        const QColor fill = withAlpha(branchColor, drawing::mindBranchFillAlpha);
        p.setPen(linePen(withAlpha(branchColor, drawing::mindBranchStrokeAlpha), drawing::nodeStrokeWidth));
        if (shape == NodeShape::rounded || shape == NodeShape::rectangle) {
            QPainterPath box =
                roundedRectPath(frame, shape == NodeShape::rectangle ? 0.0 : drawing::mindBranchRadius);
            p.fillPath(box, fill);
            p.drawPath(box);
        } else {
            // Pieces come back to front; open marks are stroked without a fill, as in
            // drawOutlined.
            for (const OutlinePiece& piece : nodeOutlinePieces(shape, frame)) {
                if (piece.filled) p.fillPath(piece.path, fill);
                p.drawPath(piece.path);
            }
        }
        text(frame.adjusted(6, 0, -6, 0));
    }
    p.restore();
}

} // namespace tarlo
