// Notes of a diagram: a card tinted with the system yellow for graph kinds, an italic caption
// in the secondary colour for sequences.
#include "app/diagram/DiagramPasses.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"

#include <QImage>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

constexpr double kZoom = 4; // enough pixels to see a glyph's slant

QColor over(const QColor& top, double alpha, const QColor& under) {
    auto mix = [&](int t, int u) { return static_cast<int>(std::lround(t * alpha + u * (1 - alpha))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

void expectNear(const QColor& got, const QColor& want, const char* what) {
    EXPECT_LE(std::abs(got.red() - want.red()), 2) << what << " " << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_LE(std::abs(got.green() - want.green()), 2) << what << " " << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_LE(std::abs(got.blue() - want.blue()), 2) << what << " " << got.name().toStdString() << " vs " << want.name().toStdString();
}

// One note "l" with its frame at (10, 10, 60, 40), drawn at kZoom on the page colour.
QImage drawNote(DiagramKind kind, const Appearance& a) {
    LaidOutDiagram laid;
    laid.kind = kind;
    laid.bounds = {{0, 0}, {80, 60}};
    laid.notes.push_back({"n", Note{"n", "l", {}, NotePlacement::over, 0}, {{10, 10}, {60, 40}}, {}, std::nullopt});
    QImage image(static_cast<int>(80 * kZoom), static_cast<int>(60 * kZoom), QImage::Format_RGB32);
    image.fill(a.textBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kZoom, kZoom);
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
        return std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) + std::abs(c.blue() - page.blue());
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
        expectNear(card.pixelColor(int(13 * kZoom), int(30 * kZoom)), over(a.yellow, 0.18, a.textBackground), "fill");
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

} // namespace
} // namespace tarlo
