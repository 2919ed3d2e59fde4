/*
 * Works out the lines and the box of the texts on a diagram's graph surface, once the layout has
 * fixed the frames. laidOutLabels walks the nodes itself and hands the other records to one helper
 * per sort; most texts pass through labelLines, which breaks and sizes them at the origin, and the
 * helper then moves the box to its place. The output vectors are filled in step with the records,
 * so a record without a text still gets an empty entry. Notes and the Markdown labels of ordinary
 * nodes get only a wrap width and a box.
 */
#include "engine/layout/LaidOutLabels.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/layout/measure/TextMetrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tarlo {

// An entity or class box without members still counts when headerExtra asks for room above the
// name; textsOf then lets the header fill the whole frame.
bool hasMemberBox(const Node& node) {
    return (node.shape == NodeShape::entity || node.shape == NodeShape::classBox) &&
           (!node.members.empty() || MemberBox::headerExtra(node) > 0);
}

namespace {

constexpr double kUnwrapped = std::numeric_limits<double>::infinity();

// An optional holding an empty string counts as absent, so it adds neither a line nor a gap.
bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

// Depth 0 is the root and 1 a branch; every other depth, 2 as well as 5, shares the leaf style.
MeasuredFont mindMapStyle(int64_t depth) {
    if (depth == 0) return MeasuredFont::mindMapRoot;
    return depth == 1 ? MeasuredFont::mindMapBranch : MeasuredFont::mindMapLeaf;
}

// A label and its caption stacked and centred in a node's text box, inside the body style's
// padding and below a cylinder's lid.
void placeNodeTexts(const LaidOutNode& n, LabelLines& label, LabelLines& caption) {
    const FontStyle& body = fontStyle(MeasuredFont::nodeBody);
    const Rect& f = n.frame;
    // padWidth and padHeight are totals for both sides: a padWidth of 20 moves the text in by 10
    // and narrows it by 20.
    Rect inner{{f.origin.x + body.padWidth / 2, f.origin.y + body.padHeight / 2},
               {f.size.width - body.padWidth, f.size.height - body.padHeight}};
    // Only the origin moves and the height stays, so the centred text drops by the full cap
    // height, not by half of it.
    if (n.node.shape == NodeShape::cylinder) inner.origin.y += cylinderCapHeight(f.size.height);
    if (n.node.shape == NodeShape::bolt) {
        // Beside the bolt, not across it.
        const double beside = std::min({kBoltSide, f.size.width, f.size.height}) + kBoltGap;
        // Only the right half of the padding is kept here: a frame 100 wide with beside 30 and
        // padWidth 20 leaves 100 - 30 - 10 = 60. The max stops a narrow frame from giving a
        // negative width.
        inner.origin.x = f.origin.x + beside;
        inner.size.width = std::max(0.0, f.size.width - beside - body.padWidth / 2);
    }
    if (n.node.shape == NodeShape::person) {
        inner.origin.y += drawing::personGlyphRoom;
        // Taking the room off the height too keeps the bottom edge in place, so the text is
        // centred in what is left under the figure.
        inner.size.height -= drawing::personGlyphRoom;
    }
    // Circles and diamonds have no room for a caption.
    if (n.node.shape == NodeShape::circle || n.node.shape == NodeShape::diamond) caption.lines.clear();
    // A Markdown label was never measured here, so the centring below would have no height to work
    // with.
    if (n.node.labelIsMarkdown) {
        // Styled lines take the height the drawing sets them in, so it stacks the two in here.
        label.box = inner;
        caption.box = {{inner.origin.x, inner.origin.y}, {inner.size.width, caption.size.height}};
        return;
    }
    const double gap = n.node.shape == NodeShape::stateNode ? MemberBox::kStateDescriptionGap : 2;
    // The gap counts only with a caption, so a lone label is centred by itself. In an inner box
    // from 0 to 60, a label of 20, a gap of 2 and a caption of 14 make 36: the label starts at 30
    // - 18 = 12 and the caption at 34.
    double total = label.size.height + (caption.empty() ? 0 : gap + caption.size.height);
    double top = inner.origin.y + inner.size.height / 2 - total / 2;
    label.box = {{inner.origin.x, top}, {inner.size.width, label.size.height}};
    // The box is set even for a caption without lines, and a cleared caption keeps its size; only
    // empty() tells whether there is something to draw.
    caption.box = {{inner.origin.x, top + label.size.height + gap}, {inner.size.width, caption.size.height}};
}

// An actor's name under its figure (18 high, 2 apart), the two centred in the frame.
void placeActorLabel(const LaidOutNode& n, LabelLines& label) {
    const Rect& f = n.frame;
    // With a label 16 high in a frame from 0 to 100 the total is 36, so the top is 50 - 18 = 32
    // and the label starts at 52.
    double total = 18 + 2 + label.size.height;
    double top = f.origin.y + f.size.height / 2 - total / 2;
    label.box = {{f.origin.x + 6, top + 20}, {f.size.width - 12, label.size.height}};
}

// The diagram kind is tested before the shape, so a mind map node is set by its depth whatever its
// shape. Only the last branch fills the caption; in the others it stays empty.
NodeTexts textsOf(const LaidOutNode& n, DiagramKind kind, const TextMeasuring& m) {
    const Node& node = n.node;
    NodeTexts t;
    LabelLines& label = t.label;
    LabelLines& caption = t.caption;
    if (kind == DiagramKind::mindMap) {
        // Markdown is reduced to plain text here, so unlike an ordinary node's label it does get
        // lines.
        label = labelLines(node.labelIsMarkdown ? TextMetrics::plainText(node.label) : node.label,
                           mindMapStyle(n.depth), kUnwrapped, m);
        // The inset applies on both sides: a frame 80 wide leaves 60 for the root's text and 68
        // for any other node's.
        double inset = n.depth == 0 ? 10 : 6;
        label.box = {{n.frame.origin.x + inset, n.frame.origin.y},
                     {n.frame.size.width - 2 * inset, n.frame.size.height}};
    } else if (isSequenceGlyph(node.shape)) {
        label = labelLines(node.label, MeasuredFont::actor, LayoutMetrics::labelWrapWidth(node.shape), m);
        placeActorLabel(n, label);
    } else if (hasMemberBox(node)) {
        // The name sits on one line in the header band, under a stereotype line when there is one.
        const std::string shown = node.shape == NodeShape::classBox ? classTextShown(node.label) : node.label;
        label = labelLines(node.labelIsMarkdown ? TextMetrics::plainText(shown) : shown,
                           MeasuredFont::memberHeader, kUnwrapped, m);
        double extra = MemberBox::headerExtra(node);
        // Without members there are no rows below, so the header is the whole frame. With an extra
        // of 14 the name's box starts 14 down and, above member rows, is kHeaderHeight high.
        double header = node.members.empty() ? n.frame.size.height : MemberBox::kHeaderHeight + extra;
        label.box = {{n.frame.origin.x + 6, n.frame.origin.y + extra},
                     {n.frame.size.width - 12, header - extra}};
    } else {
        double wrap = LayoutMetrics::labelWrapWidth(node.shape);
        const std::string shown = node.shape == NodeShape::classBox ? classTextShown(node.label) : node.label;
        // labelLines sets the style itself; without a caption it is set by hand, or the empty
        // entry would carry the default nodeBody.
        if (present(node.caption))
            caption = labelLines(*node.caption, MeasuredFont::nodeCaption, wrap, m);
        else
            caption.style = MeasuredFont::nodeCaption;
        // A Markdown label keeps the default nodeBody style and no lines, so its empty() is true
        // although it has text to draw.
        if (node.labelIsMarkdown)
            // The drawing styles the runs and breaks them at this width, as the text was sized.
            label.wrapWidth = n.frame.size.width - fontStyle(MeasuredFont::nodeBody).padWidth;
        else
            label = labelLines(shown, MeasuredFont::nodeBody, wrap, m);
        // This comes after both texts are measured, because the stacking uses their sizes.
        placeNodeTexts(n, label, caption);
    }
    return t;
}

// A numbered message's number in a disc where it leaves its sender, or just inside a tail
// arrowhead.
LabelLines messageNumber(const LaidOutEdge& e, const TextMeasuring& m) {
    // The caller must have checked that the edge has a number and that its path has at least two
    // points; both are read unchecked here.
    LabelLines number =
        labelLines(std::to_string(*e.edge.number), MeasuredFont::messageNumber, kUnwrapped, m);
    // A number 6 wide would need a radius of 6 and gets the minimum of 8; one 14 wide gets 10.
    double r = std::max(8.0, number.size.width / 2 + 3);
    Point at = e.path.front();
    // The disc moves towards the second point by r + 12. With r at 8 and a start at x 100, a
    // message going right puts it at 120 and one going left at 80; with equal x values it moves
    // right.
    if (e.edge.tailArrow != ArrowKind::none) at.x += std::copysign(r + 12, e.path[1].x - at.x);
    number.box = {{at.x - r, at.y - 8}, {2 * r, 16}};
    return number;
}

// Each pass pushes one entry to each of the four edge vectors, so an index means the same edge in
// all of them. Skipping an edge with an early continue would shift the rest.
void edgeTexts(const LaidOutDiagram& laid, const TextMeasuring& m, LaidOutLabels& out) {
    for (const LaidOutEdge& e : laid.edges) {
        LabelLines label;
        std::optional<std::string> text = LayoutMetrics::edgeLabelText(e.edge);
        // The style goes by edge.label and not by text: a text that edgeLabelText yields for an
        // edge without a label is set in edgeLabel.
        MeasuredFont style = e.edge.label ? MeasuredFont::edgeLabelPlain : MeasuredFont::edgeLabel;
        label.style = style;
        if (text && e.labelPoint) {
            // The box was measured at this width, so the lines break where they did then.
            double wrap = e.labelSize ? e.labelSize->width - fontStyle(style).padWidth : kUnwrapped;
            label = labelLines(*text, style, wrap, m);
            Size chip{label.size.width + 10, label.size.height + 4};
            // The added 2 undoes half of the chip's extra height, which centres the text on the
            // point. A label of 40 by 16 at (100, 50) has a chip of 50 by 20, and its box starts
            // at (75, 42) and ends at y 58.
            label.box = {{e.labelPoint->x - chip.width / 2, e.labelPoint->y - chip.height / 2 + 2},
                         {chip.width, label.size.height}};
        }
        out.edgeLabels.push_back(std::move(label));
        LabelLines number;
        number.style = MeasuredFont::messageNumber;
        if (e.edge.number && e.path.size() >= 2) number = messageNumber(e, m);
        out.messageNumbers.push_back(std::move(number));
        // An end's text was measured on one line and given a frame that holds it.
        auto end = [&](const std::optional<std::string>& text, const std::optional<Rect>& frame) {
            LabelLines lines;
            lines.style = MeasuredFont::edgeLabelPlain;
            // Text and frame are both needed; with either missing the entry stays empty but keeps
            // its style.
            if (!text || !frame) return lines;
            lines = labelLines(*text, MeasuredFont::edgeLabelPlain, kUnwrapped, m);
            lines.box = *frame;
            return lines;
        };
        out.tailLabels.push_back(end(e.edge.tailLabel, e.tailLabelFrame));
        out.headLabels.push_back(end(e.edge.headLabel, e.headLabelFrame));
    }
}

void groupTexts(const LaidOutDiagram& laid, const TextMeasuring& m, LaidOutLabels& out) {
    for (const LaidOutGroup& g : laid.groups) {
        const Rect& f = g.frame;
        LabelLines label = labelLines(g.group.label, MeasuredFont::groupLabel, kUnwrapped, m);
        label.box = {{f.origin.x + 6, f.origin.y + 6}, {f.size.width - 12, label.size.height}};
        LabelLines caption;
        caption.style = MeasuredFont::nodeCaption;
        if (present(g.group.caption)) {
            caption = labelLines(*g.group.caption, MeasuredFont::nodeCaption,
                                 LayoutMetrics::groupCaptionWrapWidth(f.size.width), m);
            // The caption starts below the label: in a frame at y 100 with a label 14 high, at 100
            // + 6 + 14 + 2 = 122. The max keeps the width from going negative in a group narrower
            // than 12.
            caption.box = {{f.origin.x + 6, f.origin.y + 6 + label.size.height + 2},
                           {std::max(0.0, f.size.width - 12), caption.size.height}};
        }
        out.groupLabels.push_back(std::move(label));
        out.groupCaptions.push_back(std::move(caption));
    }
}

// No measurer is taken, since no line is broken here.
void noteTexts(const LaidOutDiagram& laid, LaidOutLabels& out) {
    const double pad = fontStyle(MeasuredFont::noteBody).padWidth;
    for (const LaidOutNote& n : laid.notes) {
        const Rect& f = n.frame;
        LabelLines note;
        note.style = MeasuredFont::noteBody;
        if (laid.kind == DiagramKind::sequence) {
            // A caption on the lifelines: centred across the frame inside the style's padding.
            note.wrapWidth = DiagramLayout::sequenceNoteWrap(f.size.width);
            note.box = {{f.origin.x + pad / 2, f.origin.y}, {f.size.width - pad, f.size.height}};
        } else {
            // padWidth serves for the height as well, so the inset is equal on all four sides: a
            // pad of 16 puts the text 8 in from each edge.
            note.box = {{f.origin.x + pad / 2, f.origin.y + pad / 2},
                        {f.size.width - pad, f.size.height - pad}};
            note.wrapWidth = note.box.size.width;
        }
        out.notes.push_back(std::move(note));
    }
}

// Band names and captions stand in the gutter left of the first participant, centred on their band.
void bandTexts(const LaidOutDiagram& laid, const TextMeasuring& m, LaidOutLabels& out) {
    // Without lifelines the margin stays 0, which leaves no column and so only empty entries.
    double margin = 0;
    if (!laid.lifelines.empty()) {
        margin = laid.lifelines.front().headFrame.origin.x;
        // The leftmost head is searched for, so the lifelines need not be ordered by x.
        for (const Lifeline& l : laid.lifelines) margin = std::min(margin, l.headFrame.origin.x);
    }
    // A margin of 80 gives a column of 64 that starts at 40 - 32 = 8, so 8 stays free on either
    // side.
    const double column = std::max(0.0, margin - 16);
    for (const LaidOutBand& band : laid.seqBands) {
        LabelLines label, caption;
        label.style = MeasuredFont::bandLabel;
        caption.style = MeasuredFont::bandCaption;
        if (column > 0) {
            // Two lines are kept at most; what a longer name has beyond them is dropped.
            label = labelLines(band.label, MeasuredFont::bandLabel, column, m, 2);
            if (present(band.caption))
                caption = labelLines(*band.caption, MeasuredFont::bandCaption, column, m, 2);
            double total = label.size.height + (caption.empty() ? 0 : 1 + caption.size.height);
            // For a band from 100 to 200 with a label of 14 and a caption of 12 the total is 27,
            // so the label starts at 136.5 and the caption at 151.5.
            double left = margin / 2 - column / 2, top = (band.minY + band.maxY) / 2 - total / 2;
            label.box = {{left, top}, {column, label.size.height}};
            caption.box = {{left, top + label.size.height + 1}, {column, caption.size.height}};
        }
        out.bandLabels.push_back(std::move(label));
        out.bandCaptions.push_back(std::move(caption));
    }
}

// A fragment's keyword sits in a tab at its top-left corner; its captions beside the tab and
// under each divider.
void frameTexts(const LaidOutDiagram& laid, const TextMeasuring& m, LaidOutLabels& out) {
    const double lineHeight = fontStyle(MeasuredFont::fragmentLabel).lineHeight;
    for (const LaidOutFrame& f : laid.frames) {
        const Rect& r = f.rect;
        LabelLines keyword = labelLines(rawValue(f.kind), MeasuredFont::fragmentKeyword, kUnwrapped, m);
        // The tab uses the measurer's own size, because keyword.size has its line height rounded
        // up.
        Size word = m.size(rawValue(f.kind), MeasuredFont::fragmentKeyword);
        Rect tab{r.origin, {word.width + 10, word.height + 2}};
        // The insets undo the tab's margins: a word of 24 by 12 has a tab of 34 by 14 and a box of
        // 24 by 12 again.
        keyword.box = {{tab.origin.x + 5, tab.origin.y + 1}, {tab.size.width - 10, tab.size.height - 2}};
        auto caption = [&](const std::optional<std::string>& text, double wrap, Point at) {
            LabelLines lines;
            lines.style = MeasuredFont::fragmentLabel;
            if (!present(text)) return lines;
            lines = labelLines(*text, MeasuredFont::fragmentLabel, wrap, m);
            lines.box = {at, {lines.size.width + 1, lines.size.height}};
            return lines;
        };
        double tabWidth = DiagramLayout::fragmentTabWidth(f.kind, m);
        // The first line is centred on the tab's middle using one line height, so a caption that
        // wraps grows downwards from there.
        out.frameLabels.push_back(caption(f.label,
                                          DiagramLayout::fragmentCaptionWrap(r.size.width, tabWidth, true),
                                          {maxX(tab) + 4, midY(tab) - lineHeight / 2}));
        // A divider without a label still gets an empty entry, so the inner index matches
        // f.dividers.
        std::vector<LabelLines> dividers;
        for (const LaidOutFrame::Divider& d : f.dividers)
            dividers.push_back(caption(d.label,
                                       DiagramLayout::fragmentCaptionWrap(r.size.width, tabWidth, false),
                                       {r.origin.x + 6, d.y + 2}));
        out.frameKeywords.push_back(std::move(keyword));
        out.dividerLabels.push_back(std::move(dividers));
    }
}

} // namespace

// The measurer returns lines as begin and end offsets into text, and each slice is copied, so the
// result does not depend on text staying alive. Empty text returns before measuring, with the
// style and wrap width set.
LabelLines labelLines(std::string_view text, MeasuredFont style, double wrapWidth,
                      const TextMeasuring& measurer, size_t maxLines) {
    LabelLines out;
    out.style = style;
    out.wrapWidth = wrapWidth;
    if (text.empty()) return out;
    std::vector<TextLine> lines = measurer.lines(text, style, wrapWidth);
    // The cut comes before the sizes are taken, so dropped lines count for neither the width nor
    // the height.
    if (maxLines > 0 && lines.size() > maxLines) lines.resize(maxLines);
    for (const TextLine& line : lines) {
        out.lines.emplace_back(text.substr(line.begin, line.end - line.begin));
        out.size.width = std::max(out.size.width, line.width);
    }
    // Lines are set whole points apart, as the drawing sets them.
    out.size.height = static_cast<double>(lines.size()) * std::ceil(measurer.lineHeight(style));
    // Three lines with a line height of 14.2 are 3 * 15 = 45 high. Callers overwrite this box once
    // they know the place.
    out.box.size = out.size;
    return out;
}

// Takes the same path as laidOutLabels, so a node asked for alone gets the same texts as in the
// whole diagram.
NodeTexts nodeTexts(const LaidOutNode& n, DiagramKind kind, const TextMeasuring& measurer) {
    return textsOf(n, kind, measurer);
}

// Each helper appends to vectors of its own, so the order of the calls is free.
LaidOutLabels laidOutLabels(const LaidOutDiagram& laid, const TextMeasuring& measurer) {
    LaidOutLabels out;
    out.nodes.reserve(laid.nodes.size());
    for (const LaidOutNode& n : laid.nodes) out.nodes.push_back(textsOf(n, laid.kind, measurer));
    edgeTexts(laid, measurer, out);
    groupTexts(laid, measurer, out);
    noteTexts(laid, out);
    bandTexts(laid, measurer, out);
    frameTexts(laid, measurer, out);
    return out;
}

// Works on a copy and counts the open lists in depth. In «Map~String, List~int~~» the first two
// tildes stand before a letter and open, the third stands before a tilde and the fourth at the
// end, so both close: «Map<String, List<int>>».
std::string classTextShown(std::string_view text) {
    std::string out(text);
    int depth = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '~') continue;
        // A tilde before a name opens a parameter list; any other tilde closes one.
        const unsigned char next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
        // Bytes from 0x80 up belong to non-ASCII UTF-8 characters and count as part of a name. The
        // value must be an unsigned char, since isalnum is undefined for negative ones.
        if (std::isalnum(next) || next == '_' || next >= 0x80) {
            out[i] = '<';
            ++depth;
        } else if (depth > 0) {
            out[i] = '>';
            --depth;
        }
    }
    // A list left open discards all the changes: «~Shape()» opens one that nothing closes and
    // comes back with its tilde.
    return depth == 0 ? out : std::string(text);
}

} // namespace tarlo
