/*
 * Turns UTF-8 labels and inline Markdown into laid-out lines, and either measures those lines or
 * paints them. Most text is first brought to one set of line separators, then set by layLines in a
 * QTextLayout, from which drawStyled paints and styledSize takes a size. Where lines must match
 * the engine's, the shared measurer breaks the text beforehand, and the result is laid out with no
 * wrap width so that only its separators break it. Tabs, emoji selectors and fallback fonts are
 * treated alike on both paths, since a difference there would make drawn text miss its measured
 * box. Painting into a PDF takes a separate route through glyph runs, which picks out the emoji.
 */
#include "app/diagram/DiagramText.h"

#include "engine/layout/measure/TextMetrics.h"

#include "app/diagram/KindText.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>

#include <cmark-gfm.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tarlo {

namespace {

// Measuring happens on a device of the same resolution as the drawing.
QPaintDevice& diagramPaintDevice() {
    // One pixel is enough, because the device is only asked for its resolution and is never
    // painted on. It is built on the first call and kept for the rest of the program.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        return image;
    }();
    return device;
}

using StyledText = MarkdownLines;

// Explicit line breaks become line separators, which the layout honours inside one paragraph.
QString withLineSeparators(QString s) {
    // The pair has to go first. Replaced one by one, the two characters of "a\r\nb" would give two
    // separators and an empty line between a and b.
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}

// The QTextLine is a handle into the QTextLayout that made it, so a Line may only be used while
// that layout is alive.
struct Line {
    double width;
    double y;
    QTextLine line;
};

// Extra space between laid-out lines, in pixels: within a block, and after a paragraph's last line.
struct LineGaps {
    double line = 0;
    double paragraph = 0;
    const std::vector<int>* paragraphEnds = nullptr;

    // index is the line above the gap, counted from 0. Without a paragraphEnds list, the same gap
    // follows each line.
    double after(int index) const {
        bool ends = paragraphEnds &&
                    std::find(paragraphEnds->begin(), paragraphEnds->end(), index) != paragraphEnds->end();
        return ends ? paragraph : line;
    }
};

// The result points into styled, which must outlive it. The block style's values are factors of
// the font's point size: with a 14-point font, a line spacing of 0.5 gives 7 pixels. The font must
// be sized in points, as a font sized in pixels reports -1 here.
LineGaps gapsOf(const StyledText& styled, const QFont& font) {
    const double em = font.pointSizeF();
    return {styled.blocks.lineSpacing * em, styled.blocks.paragraphBottom * em, &styled.paragraphEnds};
}

// Lays text out in lines no wider than width (unbounded for width <= 0, where only line
// separators break), gaps apart; truncated tells whether text remains after maxLines.
std::vector<Line> layLines(QTextLayout& layout, double width, int maxLines, double& height,
                           bool* truncated = nullptr, const LineGaps& gaps = {}) {
    QTextOption option;
    // The width test here has to agree with the one that sets the line width below: a width of 0
    // or less both turns wrapping off and selects the very wide line.
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    std::vector<Line> lines;
    height = 0;
    if (truncated) *truncated = false;
    layout.beginLayout();
    // Stopping at the measurers' height keeps a label of a million characters from being laid
    // out line by line to the end.
    while (height < kMaxTextHeight) {
        // The line is requested before the limit is checked, because a valid line beyond maxLines
        // is what shows that text remains. That extra line is neither positioned nor returned. An
        // invalid line means the text is used up.
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        if (maxLines > 0 && static_cast<int>(lines.size()) == maxLines) {
            if (truncated) *truncated = true;
            break;
        }
        if (!lines.empty()) height += gaps.after(static_cast<int>(lines.size()) - 1);
        line.setLineWidth(width > 0 ? width : 1e7);
        line.setPosition(QPointF(0, height));
        // The natural width is read after setLineWidth, which is what fills the line with text. It
        // is the text's own width, so alignment and measuring are not misled by the 1e7 of an
        // unbounded line.
        lines.push_back({line.naturalTextWidth(), height, line});
        height += line.height();
    }
    layout.endLayout();
    return lines;
}

// The text of styled as drawn (drawnText), its format runs moved with it.
StyledText drawnStyled(const StyledText& styled) {
    const QChar selector(0xFE0F);
    if (!styled.text.contains(selector) && !styled.text.contains(QLatin1Char('\t'))) return styled;
    // Only text and formats are carried over here; the block spacing and paragraph ends are left
    // at their defaults. Gaps must therefore be read from the original styled, as drawStyled does.
    StyledText out{drawnText(styled.text), styled.formats};
    // A tab becomes one space and moves nothing, so an equal length means that the format ranges
    // still fit.
    if (out.text.size() == styled.text.size()) return out;
    // Where each position of the original lands once the selectors are gone.
    std::vector<int> at(static_cast<size_t>(styled.text.size()) + 1);
    // kept counts the characters that stay. For "a", a selector and "b", the table is 0, 1, 1 and
    // a last entry of 2, so a range at 2 of length 1 moves to 1 and keeps its length.
    int kept = 0;
    for (qsizetype i = 0; i < styled.text.size(); ++i) {
        at[static_cast<size_t>(i)] = kept;
        if (styled.text[i] != selector) ++kept;
    }
    // The entry past the end serves ranges that reach the end of the text.
    at.back() = kept;
    for (QTextLayout::FormatRange& f : out.formats) {
        // The end is looked up before f.start is overwritten, since it is computed from the old
        // start. A range that covered nothing but selectors ends up with length 0.
        int end = at[static_cast<size_t>(f.start + f.length)];
        f.start = at[static_cast<size_t>(f.start)];
        f.length = end - f.start;
    }
    return out;
}

// A run of colour emoji as an image drawn on a raster device, four times as fine as the page.
void drawEmojiRun(QPainter& painter, QPointF at, const QGlyphRun& run) {
    const QRectF box = run.boundingRect();
    // Runs without ink, such as spaces, have nothing to paint.
    if (box.isEmpty()) return;
    constexpr int kFiner = 4;
    // The size is rounded to whole pixels, so one more is added to keep the last edge: a box 10.1
    // wide gives 40.4, rounded to 40, and an image 41 wide.
    QImage image((box.size() * kFiner).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(image);
    image.fill(Qt::transparent);
    QPainter raster(&image);
    raster.scale(kFiner, kFiner);
    // Glyph positions in the run are relative to its layout, not to its box. This shift, in page
    // units because it follows the scale, brings the box's corner to the image's origin.
    raster.translate(-box.topLeft());
    raster.drawGlyphRun(QPointF(0, 0), run);
    raster.end();
    // The target takes its size from the image rather than from box, so the scale stays exactly
    // four: 41 pixels cover 10.25 units. Using the box's 10.1 would squeeze the glyphs slightly.
    painter.drawImage(QRectF(box.topLeft() + at, QSizeF(image.size()) / kFiner), image);
}

// Draws a laid-out line at. Into a PDF, colour emoji go as images: Qt's PDF engine, handed a
// colour bitmap font, leaves that font's engine measuring its glyphs short in every later layout
// at the same size, so later drawings would no longer fill the boxes measured for them.
void drawLine(QPainter& painter, const QTextLine& line, QPointF at,
              const QList<QTextLayout::FormatRange>& formats) {
    // Outside a PDF, the line paints itself with the formats set on its layout, and the formats
    // argument is not used.
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Pdf) {
        line.draw(&painter, at);
        return;
    }
    // The line in pieces of one format each, each drawn in its format's colour.
    const int start = line.textStart(), end = start + line.textLength();
    // Range edges strictly inside the line become cuts. A line from 0 to 10 with a range at 3 of
    // length 4 is cut at 0, 3, 7 and 10, giving three pieces.
    std::vector<int> cuts{start, end};
    for (const QTextLayout::FormatRange& f : formats)
        for (int cut : {f.start, f.start + f.length})
            if (cut > start && cut < end) cuts.push_back(cut);
    std::sort(cuts.begin(), cuts.end());
    // Adjoining or equal ranges share edges, and a repeated cut would make an empty piece.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const QPen pen = painter.pen();
    const QString emoji = QString::fromLatin1(kEmojiFontFamily);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Each piece starts again from the caller's pen, so a link's colour does not run on into
        // the plain text after it. Where ranges overlap, the last one with a foreground wins.
        painter.setPen(pen);
        for (const QTextLayout::FormatRange& f : formats)
            if (f.start <= cuts[i] && cuts[i] < f.start + f.length &&
                f.format.hasProperty(QTextFormat::ForegroundBrush))
                painter.setPen(QPen(f.format.foreground(), 0));
        // The runs carry positions within the layout, including the line's own, so at is the
        // layout's origin and not the line's.
        for (const QGlyphRun& run : line.glyphRuns(cuts[i], cuts[i + 1] - cuts[i])) {
            if (run.rawFont().familyName() == emoji)
                drawEmojiRun(painter, at, run);
            else
                painter.drawGlyphRun(at, run);
        }
    }
    painter.setPen(pen);
}

} // namespace

// In a PDF the text is set as a layout of one line, which gives drawLine the glyph runs it needs
// to tell emoji from other text.
void drawBaselineText(QPainter& painter, QPointF baseline, const QString& text) {
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Pdf) {
        painter.drawText(baseline, text);
        return;
    }
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // drawLine takes the top of the layout, hence the step up by the ascent: a baseline at 100
    // with an ascent of 15 starts at 85. Empty formats leave the whole line in the painter's pen.
    if (line.isValid()) drawLine(painter, line, baseline - QPointF(0, line.ascent()), {});
}

namespace {

// The common end of the drawing functions that lay out their text. rect only places the text and
// does not clip it; lines break at wrapWidth, or only at separators when that is 0. The painter's
// state is restored afterwards.
void drawStyled(QPainter& painter, const QRectF& rect, const StyledText& styled, const QFont& font,
                const QColor& color, int alignment, double wrapWidth, int maxLines) {
    if (styled.text.isEmpty()) return;
    StyledText drawn = drawnStyled(styled);
    QTextLayout layout(drawn.text, textFont(font, drawn.text), painter.device());
    layout.setFormats(drawn.formats);
    double height = 0;
    // The layout holds the drawn text while the gaps come from styled. That fits, because
    // paragraph ends are line numbers and dropping selectors does not change them.
    std::vector<Line> lines = layLines(layout, wrapWidth, maxLines, height, nullptr, gapsOf(styled, font));
    double top = rect.top();
    // Text without a vertical flag starts at the top. Centred text 60 high in a rect 100 high
    // starts 20 below its top; text taller than the rect sticks out evenly above and below.
    if (alignment & Qt::AlignVCenter)
        top = rect.center().y() - height / 2;
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - height;
    painter.save();
    painter.setPen(color);
    // All lines get the same top, because each QTextLine adds the y that layLines gave it. Only
    // the left edge differs, as it depends on the line's own width.
    for (const Line& l : lines)
        drawLine(painter, l.line, QPointF(alignedLeft(rect, l.width, alignment), top), drawn.formats);
    painter.restore();
}

// Prepares the text and fallback fonts as drawStyled does, but on the shared measuring device, so
// no painter is needed. The width returned is that of the widest line, which can be less than
// maxWidth; empty text has no size at all, not even a line's height.
QSizeF styledSize(const StyledText& styled, const QFont& font, double maxWidth, int maxLines) {
    if (styled.text.isEmpty()) return {0, 0};
    QString text = drawnText(styled.text);
    QTextLayout layout(text, textFont(font, text), &diagramPaintDevice());
    double height = 0;
    std::vector<Line> lines = layLines(layout, maxWidth, maxLines, height, nullptr, gapsOf(styled, font));
    double width = 0;
    for (const Line& l : lines) width = std::max(width, l.width);
    return {width, height};
}

// Labels' Markdown, parsed as every reader of it here parses it.
std::unique_ptr<cmark_node, void (*)(cmark_node*)> parseMarkdown(std::string_view source) {
    // The caller owns the tree through the deleter. The pointer can be null, which both callers
    // check. The length is passed along, so source needs no terminating zero.
    return {cmark_parse_document(source.data(), source.size(), CMARK_OPT_DEFAULT), cmark_node_free};
}

// Inline Markdown to text with format ranges, each block on lines of its own; a paragraph outside
// a list item is followed by a paragraph separator when another block comes, everything else by
// a line separator. Soft and hard line breaks are kept as written.
StyledText markdownText(std::string_view source, const QFont& font, const QColor& linkColor) {
    StyledText out;
    auto doc = parseMarkdown(source);
    // Without a parsed document, the source is shown as written, markup included.
    if (!doc) return {withLineSeparators(qtext(source)), {}};
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(doc.get()), cmark_iter_free);
    // Depth counters instead of flags, so that leaving an inner emphasis nested in another does
    // not end the outer one.
    int bold = 0, italic = 0, link = 0;
    bool firstBlock = true, afterParagraph = false;
    cmark_event_type ev;
    while ((ev = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        // Containers such as emphasis come up twice, on entering and on leaving. Leaves such as
        // text come up once, on entering.
        int delta = ev == CMARK_EVENT_ENTER ? 1 : -1;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_STRONG: bold += delta; break;
        case CMARK_NODE_EMPH: italic += delta; break;
        case CMARK_NODE_LINK: link += delta; break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (ev == CMARK_EVENT_ENTER) {
                // The separator is written when the next block opens, so none trails at the end.
                // The kind depends on the block before: two paragraphs get a paragraph separator
                // between them, while a heading followed by a paragraph, or two list items, get a
                // line separator.
                if (!firstBlock)
                    out.text += afterParagraph ? QChar::ParagraphSeparator : QChar::LineSeparator;
                firstBlock = false;
            } else {
                cmark_node* parent = cmark_node_parent(node);
                afterParagraph = cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH &&
                                 !(parent && cmark_node_get_type(parent) == CMARK_NODE_ITEM);
            }
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out.text += QChar::LineSeparator; break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE: {
            bool isCode = cmark_node_get_type(node) == CMARK_NODE_CODE;
            const char* literal = cmark_node_get_literal(node);
            QString piece = QString::fromUtf8(literal ? literal : "");
            // Ranges count UTF-16 units of the output, so the start is taken before the piece is
            // appended.
            int start = static_cast<int>(out.text.size());
            out.text += piece;
            // Plain pieces get no range and keep the layout's font and the painter's pen.
            if (bold || italic || link || isCode) {
                QTextCharFormat f;
                if (bold) f.setFontWeight(QFont::Bold);
                if (italic) f.setFontItalic(true);
                if (link) {
                    f.setForeground(linkColor);
                    f.setFontUnderline(true);
                }
                if (isCode) {
                    QFont mono = diagramFont(font.pointSizeF() * 0.92, FontWeight::regular, true);
                    f.setFontFamilies(mono.families());
                }
                out.formats.push_back({start, static_cast<int>(piece.size()), f});
            }
            break;
        }
        // Lists and their items add nothing themselves; the paragraphs inside them arrive as
        // events of their own.
        default: break;
        }
    }
    return out;
}

} // namespace

// Collects the references from text into one small document and returns the text the parser makes
// of it. "&hearts;" yields "x", a space and the heart, so the lead character and the spaces are
// part of the result. A name the parser does not know comes back as written.
std::string markdownReferencedCharacters(std::string_view text) {
    // Longer than any name or number the parser knows, with its "&" and ";".
    constexpr size_t kLongestReference = 40;
    // Each reference stands alone, apart from the code spans or markup around it in the source,
    // so that every one is read: the result holds whatever any label could draw from them.
    std::string references = "x";
    // The search resumes just after the ampersand and not after the stretch scanned, so in
    // "&a&amp;" the failed first candidate does not hide the second.
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        size_t end =
            text.find_first_not_of("#0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", at + 1);
        // The end is tested for npos before it is used as an index. The length counts both the
        // ampersand and the semicolon: "&hearts;" has its end at 7 and is 8 long.
        if (end == std::string_view::npos || text[end] != ';' || end - at + 1 > kLongestReference) continue;
        references += ' ';
        references += text.substr(at, end - at + 1);
    }
    std::string out;
    // Only the lead character is there, so no reference was found and the parser is not run.
    if (references.size() == 1) return out;
    auto doc = parseMarkdown(references);
    if (!doc) return out;
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(doc.get()), cmark_iter_free);
    while (cmark_iter_next(iter.get()) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (cmark_node_get_type(node) != CMARK_NODE_TEXT) continue;
        if (const char* literal = cmark_node_get_literal(node)) out += literal;
    }
    return out;
}

double alignedLeft(const QRectF& rect, double width, int alignment) {
    if (alignment & Qt::AlignHCenter) return rect.center().x() - width / 2;
    if (alignment & Qt::AlignRight) return rect.right() - width;
    return rect.left();
}

void prepareDiagramImage(QImage& image) {
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
}

// New families go behind those the font already has, so the first choices stay first. Calling it
// again for the same text adds nothing, which lets callers pass either the plain font or one
// already extended.
QFont textFont(const QFont& font, const QString& text) {
    QStringList families = font.families();
    if (families.isEmpty()) return font;
    // The first family alone decides which fallbacks are asked for, so diagramFont must keep the
    // code family in front.
    bool monospaced = families.front() == QLatin1String(kCodeFamily);
    QByteArray utf8 = text.toUtf8();
    for (const std::string& family : fallbackFamiliesOf(
             std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), monospaced)) {
        QString name = QString::fromStdString(family);
        if (!families.contains(name)) families.push_back(name);
    }
    if (families.size() == font.families().size()) return font;
    QFont out = font;
    out.setFamilies(families);
    return out;
}

// Must be applied before measuring as well as before drawing. Dropping selectors shortens the
// text, so offsets into the original no longer fit; drawnStyled moves format ranges for that
// reason.
QString drawnText(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.remove(QChar(0xFE0F));
    return text;
}

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// pixelSize must be above 0, as Qt rejects other point sizes.
QFont diagramFont(double pixelSize, FontWeight weight, bool monospaced) {
    QFont font;
    // The emoji family comes before Qt's own fallbacks, as in the measurer; textFont adds the
    // other families a text needs.
    font.setFamilies({monospaced ? QString::fromLatin1(kCodeFamily) : QString::fromLatin1(kInterfaceFamily),
                      QString::fromLatin1(kEmojiFontFamily)});
    font.setStyleHint(monospaced ? QFont::Monospace : QFont::SansSerif);
    // Paint devices here are 72 dots per inch, so points are logical pixels.
    font.setPointSizeF(pixelSize);
    // The cast works because FontWeight uses the numbers of Qt's own scale, where 600 is DemiBold.
    font.setWeight(static_cast<QFont::Weight>(weight));
    // The measurer shapes unhinted outlines; hinting would widen some lines past their box.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QFont widgetFont(QFont font) {
    // A font already sized in pixels reports a point size of -1 and is returned unchanged. Others
    // are rounded to whole pixels, 12.6 to 13, and never go below 1, since a size of 0 is not
    // valid.
    if (font.pointSizeF() > 0) font.setPixelSize(std::max(1, qRound(font.pointSizeF())));
    return font;
}

QFont measuredFont(MeasuredFont style) {
    const FontStyle& s = fontStyle(style);
    return diagramFont(s.size, static_cast<FontWeight>(fontWeight(s)), s.monospaced);
}

void drawText(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
              const QColor& color, int alignment, int maxLines) {
    // The rect's width is also the wrap width. A width of 0 therefore turns wrapping off instead
    // of hiding the text.
    drawStyled(painter, rect, {withLineSeparators(qtext(text)), {}}, font, color, alignment, rect.width(),
               maxLines);
}

namespace {

// Going through separators first makes "\r\n" a single space. Both drawLine and lineShortened use
// this form, so they judge the same text.
QString oneLine(std::string_view text) {
    QString line = drawnText(withLineSeparators(qtext(text)));
    line.replace(QChar::LineSeparator, QLatin1Char(' '));
    return line;
}

} // namespace

// The candidates handed to the callback are UTF-8, and each is turned back into a QString to be
// measured. metrics should belong to the font the line is drawn in, or the cut will not match the
// width.
QString shortenedLine(const QString& line, const QFontMetricsF& metrics, double width) {
    const QByteArray utf8 = line.toUtf8();
    return QString::fromStdString(TextMetrics::shortenAtWord(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), width, [&](std::string_view s) {
            return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        }));
}

bool lineShortened(std::string_view text, const QFont& font, double width, QPaintDevice* device) {
    const QString line = oneLine(text);
    // A line exactly as wide as the box still fits. The full line is compared here, before any
    // shortening.
    return QFontMetricsF(textFont(font, line), device).horizontalAdvance(line) > width;
}

void drawLine(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
              const QColor& color, int alignment) {
    QString line = oneLine(text);
    // Metrics come from the font with the whole line's fallbacks and from the painter's device, so
    // the cut is made with the widths used in drawing.
    QFontMetricsF metrics(textFont(font, line), painter.device());
    line = shortenedLine(line, metrics, rect.width());
    drawStyled(painter, rect, {line, {}}, font, color, alignment, 0, 0);
}

// Lines drawn one under another as plain runs, the block centred on centre, each line aligned
// in a column width wide (and no wider).
void drawPieces(QPainter& p, QPointF centre, double width, const QStringList& pieces, const QFont& textFace,
                const QColor& color, int alignment) {
    // The fallbacks are chosen for all pieces together, so one font and one line height serve the
    // whole block.
    QFont font = textFont(textFace, pieces.join(QString()));
    QFontMetricsF m(font, p.device());
    double lineHeight = m.height();
    double top = centre.y() - lineHeight * static_cast<double>(pieces.size()) / 2;
    QRectF column(centre.x() - width / 2, top, width, 0);
    p.save();
    p.setFont(font);
    p.setPen(color);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = drawnText(pieces[i]);
        // Capping the width at the column keeps a piece that is too long from starting left of it:
        // a piece 120 wide centred in 100 starts at the column's left edge and runs over on the
        // right only.
        double x = alignedLeft(column, std::min(width, m.horizontalAdvance(piece)), alignment);
        drawBaselineText(p, QPointF(x, top + lineHeight * static_cast<double>(i) + m.ascent()), piece);
    }
    p.restore();
}

void drawTextBlock(QPainter& p, QPointF centre, double width, std::string_view text, const QFont& font,
                   const QColor& color, int alignment, int maxLines) {
    // A width of 0 or less would mean unbounded to layLines, so it is turned away here.
    if (text.empty() || width <= 0) return;
    QString s = drawnText(withLineSeparators(qtext(text)));
    QFont face = textFont(font, s);
    QTextLayout layout(s, face, p.device());
    double laidHeight = 0;
    bool more = false;
    // This layout only finds the breaks; the pieces are then drawn one by one by drawPieces. It is
    // built on s, so the lines' offsets can be used to cut s.
    std::vector<Line> lines = layLines(layout, width, maxLines, laidHeight, &more);
    QStringList pieces;
    for (const Line& l : lines) {
        // A laid-out line includes the spaces and the separator at its end, which would shift
        // centred and right-aligned pieces.
        QString piece = s.mid(l.line.textStart(), l.line.textLength()).trimmed();
        piece.replace(QChar::LineSeparator, QLatin1Char(' '));
        pieces.push_back(piece);
    }
    // The ellipsis is appended before eliding, so a last line with room to spare shows it too. If
    // the two together are too wide, elidedText removes characters until the result fits.
    if (more && !pieces.isEmpty())
        pieces.back() = QFontMetricsF(face, p.device())
                            .elidedText(pieces.back() + QStringLiteral("\u2026"), Qt::ElideRight, width);
    drawPieces(p, centre, width, pieces, font, color, alignment);
}

void drawLineBlock(QPainter& p, QPointF centre, double width, const QString& lines, const QFont& font,
                   const QColor& color, int alignment) {
    if (lines.isEmpty()) return;
    // Empty lines are kept as empty pieces, so a blank line still takes its height.
    QStringList pieces = lines.split(QChar::LineSeparator);
    for (QString& piece : pieces) piece = piece.trimmed();
    drawPieces(p, centre, width, pieces, font, color, alignment);
}

const TextMeasuring& textMeasurer() {
    // One measurer for the whole program, built on the first call; the reference stays valid until
    // exit.
    static const FontTextMeasurer measurer;
    return measurer;
}

QString measuredLines(std::string_view text, MeasuredFont font, double wrapWidth) {
    QString out;
    bool first = true;
    for (const TextLine& line : textMeasurer().lines(text, font, wrapWidth)) {
        if (!first) out += QChar::LineSeparator;
        first = false;
        // begin and end are byte offsets into text. Bytes that belong to no line, such as those
        // dropped at a break, do not reach the result.
        out += qtext(text.substr(line.begin, line.end - line.begin));
    }
    return out;
}

void drawLines(QPainter& painter, const QRectF& rect, const QString& lines, const QFont& font,
               const QColor& color, int alignment) {
    // With no wrap width, the separators are the only breaks, so a small difference between Qt's
    // widths and the measurer's cannot add a line.
    drawStyled(painter, rect, {lines, {}}, font, color, alignment, 0, 0);
}

QString qlines(const LabelLines& label) {
    QString out;
    for (size_t i = 0; i < label.lines.size(); ++i) {
        if (i > 0) out += QChar::LineSeparator;
        out += qtext(label.lines[i]);
    }
    return out;
}

void drawLabel(QPainter& painter, const LabelLines& label, const QColor& color, int alignment,
               QPointF offset) {
    if (label.empty()) return;
    const Rect& b = label.box;
    drawLines(painter, QRectF(b.origin.x + offset.x(), b.origin.y + offset.y(), b.size.width, b.size.height),
              qlines(label), measuredFont(label.style), color, alignment);
}

QSizeF drawnSize(const LabelLines& label) {
    return linesSize(qlines(label), measuredFont(label.style));
}

QSizeF linesSize(const QString& lines, const QFont& font) {
    return styledSize({lines, {}}, font, 0, 0);
}

QSizeF textSize(std::string_view text, const QFont& font, double maxWidth, int maxLines) {
    return styledSize({withLineSeparators(qtext(text)), {}}, font, maxWidth, maxLines);
}

// Where each byte of the UTF-8 form of s starts in s (UTF-16 units); one entry past the end.
std::vector<qsizetype> utf16Offsets(const QString& s) {
    std::vector<qsizetype> at;
    // A UTF-16 unit takes at most three bytes of UTF-8; a surrogate pair takes four for its two
    // units. The extra entry is the one past the end.
    at.reserve(static_cast<size_t>(s.size()) * 3 + 1);
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // A pair is one character of four bytes that all point to its first unit. "é" followed by
        // an emoji gives 0, 0, 1, 1, 1, 1 and then 3 for the end.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) bytes = 4;
        for (int b = 0; b < bytes; ++b) at.push_back(i);
        if (bytes == 4) ++i;
    }
    at.push_back(s.size());
    return at;
}

MarkdownLines markdownLines(std::string_view text, MeasuredFont style, double width, const QColor& linkColor,
                            MarkdownBlockStyle blocks) {
    // The Markdown is parsed once into one long text, which the measurer then breaks without its
    // markup. The loop below rebuilds text and formats line by line.
    StyledText styled = markdownText(text, measuredFont(style), linkColor);
    QString plain = styled.text;
    // The measurer is given plain line feeds. Each replacement swaps one unit for one unit, which
    // keeps the offsets of both strings equal.
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QByteArray utf8 = plain.toUtf8();
    std::string_view bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
    std::vector<qsizetype> at = utf16Offsets(plain); // plain and styled.text share their UTF-16 offsets
    // The measurer's lines, copied with the format runs that fall on them; the spaces and breaks
    // between lines are left out.
    MarkdownLines out;
    out.blocks = blocks;
    bool first = true;
    int index = 0;
    for (const TextLine& line : textMeasurer().lines(bytes, style, width)) {
        qsizetype from = at[line.begin], to = at[line.end];
        if (!first) out.text += QChar::LineSeparator;
        first = false;
        // Looked up in styled.text, because in plain both kinds of break are line feeds. The last
        // line has nothing at its end and is not recorded.
        if (to < styled.text.size() && styled.text[to] == QChar::ParagraphSeparator)
            out.paragraphEnds.push_back(index);
        ++index;
        // Taken after the separator is added and before the line's text is. If out holds 3 units
        // and the line begins at 4, the shift is -1, and a range from 5 to 7 lands on 4 to 6.
        qsizetype shift = out.text.size() - from;
        out.text += styled.text.mid(from, to - from);
        for (const QTextLayout::FormatRange& f : styled.formats) {
            // The range is clipped to the line, so bold text running over two lines becomes two
            // ranges. One that lies outside the line comes out empty or reversed and is dropped.
            qsizetype start = std::max<qsizetype>(f.start, from),
                      end = std::min<qsizetype>(f.start + f.length, to);
            if (start < end)
                out.formats.push_back(
                    {static_cast<int>(start + shift), static_cast<int>(end - start), f.format});
        }
    }
    return out;
}

void drawMarkdownLines(QPainter& painter, const QRectF& rect, const MarkdownLines& lines, MeasuredFont style,
                       const QColor& color, bool italic) {
    QFont font = measuredFont(style);
    // The slant is set on the base font, so it also covers runs whose format says nothing about
    // italics.
    font.setItalic(italic);
    drawStyled(painter, rect, lines, font, color, Qt::AlignCenter, 0, 0);
}

void drawMarkdownLines(QPainter& painter, const QRectF& rect, const MarkdownLines& lines, const QFont& font,
                       const QColor& color) {
    drawStyled(painter, rect, lines, font, color, Qt::AlignCenter, 0, 0);
}

QSizeF markdownLinesSize(const MarkdownLines& lines, MeasuredFont style) {
    return styledSize(lines, measuredFont(style), 0, 0);
}

double markdownLinesHeight(const MarkdownLines& lines, MeasuredFont style) {
    return markdownLinesSize(lines, style).height();
}

void drawMarkdownLabel(QPainter& painter, const QRectF& rect, std::string_view text, MeasuredFont style,
                       const QColor& color, const QColor& linkColor, MarkdownBlockStyle blocks) {
    // Parses and breaks the text on every call. A caller that also needs the size can keep the
    // result of markdownLines and use it for both.
    drawMarkdownLines(painter, rect, markdownLines(text, style, rect.width(), linkColor, blocks), style,
                      color);
}

} // namespace tarlo
