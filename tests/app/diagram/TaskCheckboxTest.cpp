// The task checkbox glyph: an outline in the dimmed secondary colour, or in the accent with the
// check mark through its three points; never filled; the painter left as it was found.
#include "app/diagram/TaskCheckbox.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// The glyph centred at (20, 20) on transparent pixels, drawn four times larger.
QImage drawn(bool checked, const Appearance& a) {
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(4, 4);
    drawTaskCheckbox(p, checked, QPointF(20, 20), a);
    return image;
}

// Pixel (in glyph units, relative to the 14-point square's top left) of the 4x image.
QColor colorAt(const QImage& image, double x, double y) {
    return image.pixelColor(int((13 + x) * 4), int((13 + y) * 4));
}

TEST(TaskCheckbox, OutlineColourMarkAndNoFill) {
    const Appearance& a = Appearance::of(ColorScheme::light);
    struct Case {
        const char* name;
        bool checked;
        QColor outline;
        bool mark;
    } cases[] = {
        {"unchecked", false,
         QColor::fromRgbF(a.secondary.redF(), a.secondary.greenF(), a.secondary.blueF(),
                          a.secondary.alphaF() * 0.78f),
         false},
        {"checked", true, a.accent, true},
    };
    for (const Case& c : cases) {
        QImage image = drawn(c.checked, a);
        // The box's left edge, half-way down: the outline's colour and opacity.
        QColor edge = colorAt(image, 0.75, 7);
        EXPECT_NEAR(edge.alphaF(), c.outline.alphaF(), 0.03) << c.name;
        EXPECT_NEAR(edge.redF(), c.outline.redF(), 0.03) << c.name;
        EXPECT_NEAR(edge.blueF(), c.outline.blueF(), 0.03) << c.name;
        // Inside the box, away from the mark: never filled.
        EXPECT_EQ(colorAt(image, 4, 3).alpha(), 0) << c.name;
        EXPECT_EQ(colorAt(image, 11, 11.5).alpha(), 0) << c.name;
        // The mark's corner point: 43 % across, 70 % down the square.
        QColor corner = colorAt(image, 14 * 0.43, 14 * 0.70);
        EXPECT_EQ(corner.alpha() > 200, c.mark) << c.name;
        if (c.mark) {
            EXPECT_NEAR(corner.blueF(), a.accent.blueF(), 0.03) << c.name;
        }
    }
}

TEST(TaskCheckbox, LeavesThePainterAsItFoundIt) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::red, 3, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(Qt::green);
    drawTaskCheckbox(p, true, QPointF(20, 20), Appearance::of(ColorScheme::dark));
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.brush(), QBrush(Qt::green));
    EXPECT_FALSE(p.renderHints().testFlag(QPainter::Antialiasing));
}

} // namespace
} // namespace tarlo
