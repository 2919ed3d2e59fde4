// Notes of a diagram: a card tinted with the system yellow for graph kinds, an italic caption
// in the secondary colour for sequences.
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

TEST(NoteLook, CardForGraphsCaptionForSequences) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        QRect inside(int(14 * kZoom), int(14 * kZoom), int(52 * kZoom), int(32 * kZoom));

        QImage card = drawNote(DiagramKind::flowchart, a);
        expectNear(card.pixelColor(int(13 * kZoom), int(30 * kZoom)), over(a.yellow, 0.18, a.textBackground),
                   "fill");
        // The 1-point outline, centred on the frame's left edge, covers whole pixels at this zoom.
        expectNear(card.pixelColor(int(10 * kZoom), int(30 * kZoom)),
                   over(a.yellow, 0.5, over(a.yellow, 0.18, a.textBackground)), "outline");
        Ink upright = inkInside(card, a.textBackground, inside);
        EXPECT_LT(std::abs(upright.slant), 1.5);
        expectNear(upright.strongest, a.primary, "card text");

        QImage caption = drawNote(DiagramKind::sequence, a);
        expectNear(caption.pixelColor(int(13 * kZoom), int(30 * kZoom)), a.textBackground, "no fill");
        expectNear(caption.pixelColor(int(10 * kZoom), int(30 * kZoom)), a.textBackground, "no outline");
        Ink italic = inkInside(caption, a.textBackground, inside);
        EXPECT_GT(italic.slant, 3);
        expectNear(italic.strongest, a.secondary, "caption text");
    }
}

// A lifeline behind a sequence note stops at the text's box and goes on right above it.
TEST(NoteLook, SequenceCaptionClearsTheLinesBehindItsText) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        QImage image = drawNote(DiagramKind::sequence, a, a.primary);
        MarkdownLines lines = noteCaptionLines("l", 60, a);
        double top = 30 - markdownLinesSize(lines, MeasuredFont::noteBody).height() / 2;
        auto at = [&](double y) { return image.pixelColor(int(40 * kZoom), int(y * kZoom)); };
        expectNear(at(top - 1), a.textBackground, "cleared above the glyph");
        expectNear(at(top - 4), a.primary, "line above the text box");
        expectNear(at(58), a.primary, "line below the note");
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

} // namespace
} // namespace tarlo
