// Characters the interface font lacks (emoji, CJK) are measured and drawn with the same fallback
// font, so a label's box is as wide as the text drawn in it.
#include "app/diagram/DiagramText.h"
#include "engine/layout/FontTextMeasurer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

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
