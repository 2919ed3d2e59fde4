// Notes of a diagram: a card tinted with the system yellow, for graph kinds and sequences alike.
#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/NoteCard.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/layout/measure/TextMetrics.h"
#include "engine/parse/SequenceParser.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

constexpr double kZoom = 4; // enough pixels to see a glyph's slant

QColor over(const QColor& top, double alpha, const QColor& under) {
    auto mix = [&](int t, int u) { return static_cast<int>(std::lround(t * alpha + u * (1 - alpha))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()),
                  mix(top.blue(), under.blue()));
}

void expectNear(const QColor& got, const QColor& want, const char* what) {
    EXPECT_LE(std::abs(got.red() - want.red()), 2)
        << what << " " << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_LE(std::abs(got.green() - want.green()), 2)
        << what << " " << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_LE(std::abs(got.blue() - want.blue()), 2)
        << what << " " << got.name().toStdString() << " vs " << want.name().toStdString();
}

// One note "l" with its frame at (10, 10, 60, 40), drawn at kZoom on the page colour, over a
// line at x = 40 when one is given.
QImage drawNote(DiagramKind kind, const Appearance& a, std::optional<QColor> line = std::nullopt) {
    LaidOutDiagram laid;
    laid.kind = kind;
    laid.bounds = {{0, 0}, {80, 60}};
    laid.notes.push_back(
        {"n", Note{"n", "l", {}, NotePlacement::over, 0}, {{10, 10}, {60, 40}}, {}, std::nullopt});
    QImage image(static_cast<int>(80 * kZoom), static_cast<int>(60 * kZoom), QImage::Format_RGB32);
    image.fill(a.textBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kZoom, kZoom);
    if (line) {
        p.setPen(QPen(*line, 1));
        p.drawLine(QPointF(40, 0), QPointF(40, 60));
    }
    TarloTheme theme;
    drawNotes(p, laid, DiagramPaint(theme, a));
    return image;
}

// How far the ink's top quarter sits right of its bottom quarter, in pixels, and the ink pixel
// that differs most from the page.
struct Ink {
    double slant = 0;
    QColor strongest;
};

Ink inkInside(const QImage& image, const QColor& page, const QRect& box) {
    auto distance = [&](QColor c) {
        return std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) +
               std::abs(c.blue() - page.blue());
    };
    QColor fill = image.pixelColor(box.topLeft());
    int top = box.bottom(), bottom = box.top(), best = 0;
    Ink ink;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (distance(c) - distance(fill) < 200) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            if (distance(c) > best) best = distance(c), ink.strongest = c;
        }
    auto meanX = [&](int from, int to) {
        double sum = 0, n = 0;
        for (int y = from; y <= to; ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (distance(image.pixelColor(x, y)) - distance(fill) >= 200) sum += x, ++n;
        return n ? sum / n : 0;
    };
    int quarter = (bottom - top) / 4;
    if (quarter > 0) ink.slant = meanX(top, top + quarter) - meanX(bottom - quarter, bottom);
    return ink;
}

TEST(NoteLook, CardForGraphsAndSequences) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        QRect inside(int(14 * kZoom), int(14 * kZoom), int(52 * kZoom), int(32 * kZoom));
        for (DiagramKind kind : {DiagramKind::flowchart, DiagramKind::sequence}) {
            QImage card = drawNote(kind, a);
            expectNear(card.pixelColor(int(13 * kZoom), int(30 * kZoom)),
                       over(a.yellow, 0.18, a.textBackground), "fill");
            // The 1-point outline, centred on the frame's left edge, covers whole pixels at this zoom.
            expectNear(card.pixelColor(int(10 * kZoom), int(30 * kZoom)),
                       over(a.yellow, 0.5, over(a.yellow, 0.18, a.textBackground)), "outline");
            Ink upright = inkInside(card, a.textBackground, inside);
            EXPECT_LT(std::abs(upright.slant), 1.5);
            expectNear(upright.strongest, a.primary, "card text");
        }
    }
}

// A lifeline behind a sequence note stops at the note's card and goes on above and below it.
TEST(NoteLook, SequenceNoteCoversTheLinesBehindIt) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        QImage image = drawNote(DiagramKind::sequence, a, a.primary);
        auto at = [&](double y) { return image.pixelColor(int(40 * kZoom), int(y * kZoom)); };
        expectNear(at(14), over(a.yellow, 0.18, a.textBackground), "the card over the line");
        expectNear(at(4), a.primary, "line above the note");
        expectNear(at(56), a.primary, "line below the note");
    }
}

// Caption lines break where the layout measured the note, so the text fills the frame it was
// given: even over columns far apart, whose frame is wider than the widest wrap.
TEST(NoteLook, SequenceCaptionsBreakWhereTheLayoutMeasured) {
    const std::string text =
        "The shopper sees the confirmation page with the order number, the estimated delivery "
        "date and a link to cancel within fourteen days";
    struct Case {
        const char* name;
        std::string line;
        double wrap; // where the layout wraps this note
    } cases[] = {
        {"over far apart columns", "Note over A,E: " + text, DiagramLayout::kSequenceNoteMaxWrap},
        {"over one column", "Note over C: " + text, 134},
        {"left of", "Note left of A: " + text, 184},
        {"right of, with breaks", "Note right of E: first line<br/>" + text, 184},
    };
    const Appearance& a = Appearance::of(ColorScheme::light);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d =
            SequenceParser::parse({"sequenceDiagram", "participant A", "participant B", "participant C",
                                   "participant D", "participant E", c.line, "A->>E: go"});
        LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, textMeasurer());
        ASSERT_EQ(laid.notes.size(), 1u);
        const Rect& frame = laid.notes[0].frame;
        MarkdownLines lines = noteCaptionLines(laid.notes[0].note.text, frame.size.width, a);
        std::string plain = TextMetrics::plainText(laid.notes[0].note.text);
        size_t measured = textMeasurer().lines(plain, MeasuredFont::noteBody, c.wrap).size();
        EXPECT_GT(measured, 1u);
        EXPECT_EQ(static_cast<size_t>(lines.text.count(QChar::LineSeparator)) + 1, measured);
        QSizeF drawn = markdownLinesSize(lines, MeasuredFont::noteBody);
        EXPECT_LE(drawn.width(), frame.size.width - fontStyle(MeasuredFont::noteBody).padWidth + 1);
        EXPECT_LE(drawn.height(), frame.size.height);
    }
}

// Note text keeps 0.35 em between its lines and 0.8 em below a paragraph that has a block after
// it; list items get the line spacing only. In the hint window's numbers: 0.3 and 0.9 em.
TEST(NoteLook, BlockSpacingOfNoteAndHintText) {
    const double em = fontStyle(MeasuredFont::noteBody).size;
    const std::string wrapped = "one two three four five six seven eight nine ten eleven twelve";
    struct Case {
        const char* name;
        std::string text;
        double width;
        MarkdownBlockStyle style;
        size_t lines;
        std::vector<int> paragraphEnds;
        double extra; // in em, over the same lines set without spacing
    } cases[] = {
        {"one line", "alone", 200, kNoteBlockStyle, 1, {}, 0},
        {"a wrapped paragraph", wrapped, 60, kNoteBlockStyle, 0, {}, -1},
        {"two paragraphs", "First\n\nSecond", 200, kNoteBlockStyle, 2, {0}, 0.8},
        {"a line break stays in its paragraph", "First\nSecond", 200, kNoteBlockStyle, 2, {}, 0.35},
        {"list items", "- one\n- two\n- three", 200, kNoteBlockStyle, 3, {}, 2 * 0.35},
        {"paragraph, then a list", "Intro\n\n- one\n- two", 200, kNoteBlockStyle, 3, {0}, 0.8 + 0.35},
        {"hint numbers", "First\n\nSecond\nthird", 200, kHintBlockStyle, 3, {0}, 0.9 + 0.3},
    };
    const Appearance& a = Appearance::of(ColorScheme::light);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownLines spaced = markdownLines(c.text, MeasuredFont::noteBody, c.width, a.accent, c.style);
        MarkdownLines plain = markdownLines(c.text, MeasuredFont::noteBody, c.width, a.accent);
        size_t lines = static_cast<size_t>(spaced.text.count(QChar::LineSeparator)) + 1;
        if (c.lines) {
            EXPECT_EQ(lines, c.lines);
        }
        EXPECT_EQ(spaced.paragraphEnds, c.paragraphEnds);
        // A wrapped paragraph grows by the spacing between each of its lines: it is never cut.
        double extra = c.extra >= 0 ? c.extra : double(lines - 1) * c.style.lineSpacing;
        if (c.extra < 0) {
            EXPECT_GT(lines, 3u);
        }
        QSizeF drawn = markdownLinesSize(spaced, MeasuredFont::noteBody);
        QSizeF unspaced = markdownLinesSize(plain, MeasuredFont::noteBody);
        EXPECT_NEAR(drawn.height() - unspaced.height(), extra * em, 0.01);
        EXPECT_DOUBLE_EQ(drawn.width(), unspaced.width());
    }
}

// The note's text is drawn with the spacing it is measured with: its ink fills the measured box
// centred in the text box, top to bottom.
TEST(NoteLook, NoteTextIsDrawnAsTallAsItIsMeasured) {
    const Appearance& a = Appearance::of(ColorScheme::light);
    MarkdownLines lines = markdownLines("Alma\n\nBeta Xylo\nIota\n\nKilo", MeasuredFont::noteBody, 120,
                                        a.accent, kNoteBlockStyle);
    const double height = markdownLinesSize(lines, MeasuredFont::noteBody).height();
    const QRectF textBox(10, 10, 120, 140);
    const double top = textBox.center().y() - height / 2;
    {
        QImage image(int(140 * kZoom), int(160 * kZoom), QImage::Format_RGB32);
        prepareDiagramImage(image);
        image.fill(a.textBackground);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(kZoom, kZoom);
            drawNoteCard(p, QRectF(2, 2, 136, 156), textBox, lines, a);
        }
        QColor page = image.pixelColor(int(textBox.left() * kZoom) + 2, int(textBox.top() * kZoom) + 2);
        int inkTop = image.height(), inkBottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(textBox.left() * kZoom); x < int(textBox.right() * kZoom); ++x) {
                QColor c = image.pixelColor(x, y);
                int d = std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) +
                        std::abs(c.blue() - page.blue());
                if (d < 150) continue;
                inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
            }
        ASSERT_GE(inkBottom, 0);
        // Capital letters without descenders: the ink starts a little below the first line's top
        // and ends a little above the last line's bottom.
        EXPECT_GE(inkTop / kZoom, top);
        EXPECT_LE(inkTop / kZoom, top + 5);
        EXPECT_LE(inkBottom / kZoom, top + height);
        EXPECT_GE(inkBottom / kZoom, top + height - 6);
    }
}

TEST(NoteLook, ACardGrowsToHoldTextTallerThanItsFrame) {
    // Thirteen lines spaced as drawn need more than the frame the layout gave them.
    const Appearance& a = Appearance::of(ColorScheme::light);
    std::string text;
    for (int i = 0; i < 13; ++i) text += "Line\\\n";
    const QRectF frame(10, 60, 100, 120);
    QImage image(int(120 * kZoom), int(300 * kZoom), QImage::Format_RGB32);
    prepareDiagramImage(image);
    image.fill(a.textBackground);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kZoom, kZoom);
        drawNoteCard(p, frame, text, a);
    }
    const QColor page = a.textBackground;
    auto differs = [&](int x, int y, int by) {
        QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) +
                   std::abs(c.blue() - page.blue()) >
               by;
    };
    int cardTop = -1, cardBottom = -1, inkTop = -1, inkBottom = -1;
    const int edge = int((frame.left() + 3) * kZoom), middle = int(frame.center().x() * kZoom);
    for (int y = 0; y < image.height(); ++y) {
        if (differs(edge, y, 10)) cardBottom = y, cardTop = cardTop < 0 ? y : cardTop;
        for (int x = middle - 40; x < middle + 40; ++x)
            if (differs(x, y, 300)) inkBottom = y, inkTop = inkTop < 0 ? y : inkTop;
    }
    ASSERT_GE(inkTop, 0);
    EXPECT_GT(cardBottom - cardTop, frame.height() * kZoom) << "the card grew";
    EXPECT_LT(cardTop, inkTop - 4 * kZoom) << "room above the first line";
    EXPECT_GT(cardBottom, inkBottom + 4 * kZoom) << "room below the last line";
}

} // namespace
} // namespace tarlo
