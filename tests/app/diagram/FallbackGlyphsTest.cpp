// Characters the interface font lacks (emoji, CJK) are measured and drawn with the same fallback
// font, so a label's box is as wide as the text drawn in it.
#include "app/diagram/DiagramText.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tarlo {
namespace {

TEST(FallbackGlyphs, MeasuredWidthHoldsTheDrawnText) {
    struct Case {
        const char* name;
        const char* text;
        MeasuredFont font;
        int emoji; // colour emoji in the text
    } cases[] = {
        {"latin", "Deploy to production", MeasuredFont::nodeBody, 0},
        {"emoji after a word", "Deploy 🚀", MeasuredFont::nodeBody, 1},
        {"emoji first", "✅ done", MeasuredFont::nodeBody, 1},
        {"emoji with presentation selector", "ok ✔️ and ❤️", MeasuredFont::edgeLabel, 2},
        {"joined emoji and skin tone", "team 👩‍👩‍👧 and 👍🏽", MeasuredFont::nodeBody, 2},
        {"CJK", "中文 标签", MeasuredFont::nodeBody, 0},
        {"CJK in a bold style", "部署 完成", MeasuredFont::mindMapRoot, 0},
        {"code font with emoji", "run() 🚀", MeasuredFont::diffCode, 1},
    };
    FontTextMeasurer measurer;
    for (const Case& c : cases) {
        double measured = measurer.size(c.text, c.font).width - fontStyle(c.font).padWidth;
        double drawn = linesSize(qtext(c.text), measuredFont(c.font)).width();
        // Never narrower than the drawing. The measurer rounds up to whole points; the painter
        // scales a colour emoji's bitmap to an even pixel size, up to 0.3 em short of the
        // font's advance, which the measurer keeps.
        double slack = 1.01 + c.emoji * 0.3 * fontStyle(c.font).size;
        EXPECT_GE(measured, drawn - 0.01) << c.name;
        EXPECT_LE(measured, drawn + slack) << c.name;
    }
}

// The glyphs a line of text is drawn with, and whether any is a missing glyph's box.
bool drawsMissingGlyph(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool missing = false;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes()) missing |= glyph == 0;
    return missing;
}

struct ScriptCase {
    const char* name;
    const char* text;
};

// One or two words in each script a label is commonly written in.
const ScriptCase kScripts[] = {
    {"Arabic", "مرحبا بالعالم"},
    {"Hebrew", "שלום עולם"},
    {"Devanagari", "हिन्दी पाठ"},
    {"Bengali", "বাংলা লেখা"},
    {"Tamil", "தமிழ் உரை"},
    {"Thai", "ภาษาไทย"},
    {"Armenian", "Հայերեն"},
    {"Georgian", "ქართული"},
    {"Ethiopic", "አማርኛ"},
    {"Khmer", "ភាសាខ្មែរ"},
    {"Japanese", "日本語のラベル"},
    {"Korean", "한국어 라벨"},
    {"Devanagari in brackets", "(हिन्दी), 42"},
    {"Latin and Devanagari", "Deploy हिन्दी, now"},
};

TEST(FallbackGlyphs, EveryScriptDrawsRealGlyphsInItsMeasuredWidth) {
    FontTextMeasurer measurer;
    for (MeasuredFont style : {MeasuredFont::nodeBody, MeasuredFont::mindMapRoot, MeasuredFont::diffCode}) {
        QFont font = measuredFont(style);
        for (const ScriptCase& c : kScripts) {
            SCOPED_TRACE(std::string(c.name) + " in style " + std::to_string(int(style)));
            EXPECT_FALSE(drawsMissingGlyph(qtext(c.text), font));
            double measured = measurer.size(c.text, style).width - fontStyle(style).padWidth;
            double drawn = linesSize(qtext(c.text), font).width();
            // Within a point below (sub-point rounding of the drawn advances) and a few per cent above.
            EXPECT_GE(measured, drawn - 1);
            EXPECT_LE(measured, drawn * 1.03 + 1);
        }
    }
}

TEST(FallbackGlyphs, OddTextMeasuresAsWideAsItIsDrawn) {
    struct Case {
        const char* name;
        const char* text;
        double wrapWidth; // 0: one line
        int emoji;
    } cases[] = {
        {"right to left", "مرحبا بالعالم", 0, 0},
        {"right to left in Latin", "Send مرحبا بالعالم to שלום now", 0, 0},
        {"combining marks", "Zu\u0308rich e\u0301\u0301 n\u0303", 0, 0},
        {"zero-width characters", "a\u200Bb\u200Cc\u200Dd\uFEFFe\u2060f", 0, 0},
        {"direction marks", "x\u200Fy\u200Ez\u202Bw\u202C", 0, 0},
        {"tab", "name\tvalue\t\tend", 0, 0},
        {"no-break spaces", "12\u00A0kg and 5\u202Fm", 0, 0},
        {"replacement character", "bad \uFFFD byte", 0, 0},
        {"joined emoji", "👩‍👩‍👧 and 🏳️‍🌈", 0, 2},
        {"CJK wrapped", "日本語のラベルはどこでも折り返せる長い文章です", 60, 0},
        {"Hangul wrapped", "한국어 라벨은 단어 사이에서 줄을 바꿉니다", 70, 0},
        {"Devanagari wrapped", "यह एक लंबा हिन्दी वाक्य है जो कई पंक्तियों में टूटता है", 80, 0},
        {"Arabic wrapped", "هذا نص عربي طويل ينقسم إلى عدة أسطر", 70, 0},
        {"tabs wrapped", "one\ttwo\tthree\tfour\tfive", 40, 0},
    };
    FontTextMeasurer measurer;
    for (MeasuredFont style : {MeasuredFont::nodeBody, MeasuredFont::mindMapRoot}) {
        QFont font = measuredFont(style);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in style " + std::to_string(int(style)));
            double measured, drawn;
            if (c.wrapWidth > 0) {
                measured = measurer.size(c.text, style, c.wrapWidth).width - fontStyle(style).padWidth;
                QString lines = measuredLines(c.text, style, c.wrapWidth);
                ASSERT_TRUE(lines.contains(QChar::LineSeparator)) << "the text wraps";
                drawn = linesSize(lines, font).width();
            } else {
                measured = measurer.size(c.text, style).width - fontStyle(style).padWidth;
                drawn = linesSize(qtext(c.text), font).width();
            }
            // Qt's advances of a fallback face vary by a point or so with the fonts it loaded
            // before; the box's padding takes that.
            EXPECT_GE(measured, drawn - 2);
            EXPECT_LE(measured, drawn * 1.03 + 1 + c.emoji * 0.3 * fontStyle(style).size);
        }
    }
}

// Qt's PDF engine, handed a colour emoji font, would leave it measuring its glyphs short in later
// layouts at the same size.
TEST(FallbackGlyphs, EmojiDrawnIntoAPdfLeaveLaterDrawingsAsWide) {
    const QString text = qtext("👩‍👩‍👧 and 🏳️‍🌈");
    const QFont font = measuredFont(MeasuredFont::nodeBody);
    const double before = linesSize(text, font).width();
    for (int how = 0; how < 2; ++how) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(textFont(font, text));
        if (how == 0)
            drawText(painter, QRectF(0, 0, 200, 40), "🚀 ✅ 👩‍👩‍👧", font, Qt::black,
                     Qt::AlignLeft, 0);
        else
            drawBaselineText(painter, QPointF(0, 20), qtext("🚀 ✅ 👩‍👩‍👧"));
        painter.end();
        EXPECT_GT(pdf.size(), 0);
        EXPECT_DOUBLE_EQ(linesSize(text, font).width(), before) << how;
    }
}

TEST(FallbackGlyphs, EmojiTakesRoomAndIsDrawn) {
    FontTextMeasurer measurer;
    const MeasuredFont style = MeasuredFont::nodeBody;
    // An emoji is about an em wide; a missing glyph's box would be narrower.
    EXPECT_GT(measurer.size("Deploy 🚀", style).width,
              measurer.size("Deploy ", style).width + fontStyle(style).size * 0.8);

    // The emoji alone, drawn in black on white: colours show the emoji font drew it, where a
    // missing glyph's box or a blank would leave only greys.
    const QString emoji = qtext("🚀");
    const QFont font = measuredFont(style);
    QSizeF box = linesSize(emoji, font);
    ASSERT_GT(box.width(), 0);
    QImage image(static_cast<int>(std::ceil(box.width())), static_cast<int>(std::ceil(box.height())),
                 QImage::Format_RGB32);
    prepareDiagramImage(image);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawLines(painter, QRectF(QPointF(0, 0), box), emoji, font, Qt::black, Qt::AlignLeft | Qt::AlignTop);
    painter.end();
    bool coloured = false;
    for (int y = 0; y < image.height() && !coloured; ++y)
        for (int x = 0; x < image.width() && !coloured; ++x) {
            QRgb p = image.pixel(x, y);
            coloured = qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
        }
    EXPECT_TRUE(coloured);
}

} // namespace
} // namespace tarlo
