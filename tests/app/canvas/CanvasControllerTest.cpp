/*
 * Tests the canvas camera's arithmetic and the dot grid painted behind it. The camera is a scale
 * and an offset, and a canvas point lands on the view at point times scale plus offset; each
 * expected number here follows from that. The controller tests drive one object through ordered
 * calls, sizes first and then a fit, zoom or pan, because a fit reads the sizes set before it. The
 * grid tests turn a camera into metrics, then paint two frames from the same metrics and compare
 * them.
 */
#include "app/canvas/CanvasController.h"
#include "app/canvas/DotGrid.h"
#include "app/diagram/DeviceBands.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarlo {
namespace {

// NaN is unequal even to itself, so a check that merely skips equal writes would let it through;
// the setters have to refuse it explicitly.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Compares all three numbers with EXPECT, so one wrong value does not hide the others. A failure
// is reported at the lines in here, not at the caller's.
void expectCamera(const CanvasController& c, double scale, QPointF offset) {
    EXPECT_DOUBLE_EQ(c.scale(), scale);
    EXPECT_DOUBLE_EQ(c.offset().x(), offset.x());
    EXPECT_DOUBLE_EQ(c.offset().y(), offset.y());
}

// The offset puts the rect's centre in the viewport's centre: viewport centre minus rect centre
// times scale. In the first case the rect's centre is (200, 150), so 500 - 200 * 1.6 = 180 and 400
// - 150 * 1.6 = 160. The offset has to be worked out from the clamped scale: a requested zoom of
// 10 becomes 5, giving 50 - 5 * 5 = 25.
TEST(CanvasController, FocusCamera) {
    struct Case {
        const char* name;
        QRectF rect;
        // Empty means the scale is chosen from the rect and the viewport, capped at 1.6; a value
        // asks for that zoom, held between 0.15 and 5.
        std::optional<double> zoom;
        QSizeF viewport;
        double scale;
        QPointF offset;
    } cases[] = {
        {"automatic focus clamps to 1.6", {100, 100, 200, 100}, {}, {1000, 800}, 1.6, {180, 160}},
        {"zero rect divides by one", {0, 0, 0, 0}, {}, {1000, 800}, 1.6, {500, 400}},
        {"explicit zoom clamps to 5", {0, 0, 10, 10}, 10.0, {100, 100}, 5, {25, 25}},
        {"explicit zoom clamps to 0.15", {0, 0, 10, 10}, 0.01, {100, 100}, 0.15, {49.25, 49.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasCamera cam = CanvasController::canvasFocusCamera(c.rect, c.zoom, c.viewport);
        EXPECT_DOUBLE_EQ(cam.scale, c.scale);
        EXPECT_DOUBLE_EQ(cam.offset.x(), c.offset.x());
        EXPECT_DOUBLE_EQ(cam.offset.y(), c.offset.y());
    }
}

// One controller runs through the whole test, so each step starts from the camera the step before
// it left.
TEST(CanvasController, FitsAndZooms) {
    CanvasController c;
    c.setViewportSize({1000, 800});
    c.setContentSize({480, 300});
    c.fitToWidth();
    // The width alone would allow (1000 - 40) / 480 = 2, but this fit stops at 1.4. The content is
    // then 672 wide and is centred: (1000 - 672) / 2 = 164, with a top margin of 20.
    expectCamera(c, 1.4, {164, 20});
    c.setContentSize({20000, 300});
    c.fitToWidth();
    // Here 960 / 20000 = 0.048 falls below the smallest scale, so the result is 0.15 and the
    // content stays wider than the view.
    EXPECT_DOUBLE_EQ(c.scale(), 0.15);
    c.setContentSize({480, 1});
    c.setScale(2);
    c.fitToWidth(); // unmeasured height: nothing
    EXPECT_DOUBLE_EQ(c.scale(), 2);

    c.setScale(4.5);
    c.zoomBy(1.25);
    // 4.5 * 1.25 = 5.625 is held at 5, and below 0.16 * 0.8 = 0.128 is held at 0.15.
    EXPECT_DOUBLE_EQ(c.scale(), 5);
    c.setScale(0.16);
    c.zoomBy(0.8);
    EXPECT_DOUBLE_EQ(c.scale(), 0.15);

    // A clamped request still keeps the point under the anchor still.
    c.apply({1, {10, 10}});
    // At scale 1 and offset (10, 10) the anchor lies over canvas point (290, 190). After the zoom
    // to 5 the offset must be 300 - 290 * 5 = -1150 and 200 - 190 * 5 = -750; working with the
    // requested 10 would make the content jump.
    QPointF before = c.canvasPoint({300, 200});
    c.zoomTo(10, {300, 200});
    EXPECT_DOUBLE_EQ(c.scale(), 5);
    EXPECT_NEAR(c.canvasPoint({300, 200}).x(), before.x(), 1e-9);
    EXPECT_NEAR(c.canvasPoint({300, 200}).y(), before.y(), 1e-9);
}

TEST(CanvasController, FirstFitHappensOnceAndOnlyWhenMeasured) {
    CanvasController c;
    // A width of 1 counts as not yet measured, so the call must leave the single first fit unspent
    // for the real width.
    c.setViewportSize({1, 0});
    c.setContentSize({800, 600});
    c.fitOnFirstAppearance();
    EXPECT_FALSE(c.didFit());
    c.setViewportSize({1200, 0}); // the height is not tested
    c.fitOnFirstAppearance();
    EXPECT_TRUE(c.didFit());
    // The opening fit stops at scale 1, unlike fitToWidth, which would enlarge this content to
    // 1.4. Centring gives (1200 - 800) / 2 = 200.
    expectCamera(c, 1, {200, 20});
    c.setContentSize({1500, 600});
    c.fitOnFirstAppearance();
    // Content of 1500 no longer fits in 1200, yet a second call changes nothing because the first
    // fit is already used up.
    expectCamera(c, 1, {200, 20});
}

// A document opens at its own size, narrowed to the width when wider than the view; a view
// left where it opened follows the width (a pane opening beside it), one the user moved stays.
TEST(CanvasController, OpensFittedToTheWidthAndKeepsItUntilMoved) {
    struct Case {
        const char* name;
        double contentWidth;
        bool userMoves;
        double openScale;
        double scaleAfterNarrowing; // the view goes from 1000 to 600 wide
    };
    const Case cases[] = {
        {"narrow stays at its size", 400, false, 1, 1},
        {"wide narrows to the width", 1920, false, (1000 - 40) / 1920.0, (600 - 40) / 1920.0},
        {"narrow that no longer fits narrows", 800, false, 1, (600 - 40) / 800.0},
        {"moved by the user stays", 1920, true, (1000 - 40) / 1920.0, (1000 - 40) / 1920.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasController camera;
        camera.setViewportSize({1000, 700});
        camera.setContentSize({c.contentWidth, 900});
        camera.fitOnFirstAppearance();
        EXPECT_DOUBLE_EQ(camera.scale(), c.openScale);
        // The right edge must be inside the view too: 1920 at scale 0.5 is 960 wide and starts at
        // 20, so it ends at 980.
        EXPECT_LE(c.contentWidth * camera.scale() + camera.offset().x(), 1000)
            << "nothing cut off at the right";
        // A purely vertical pan already counts as the user moving the view, although it leaves the
        // horizontal fit intact.
        if (c.userMoves) camera.pan({0, -30});
        // No fit is requested here; the new width alone has to trigger it for a camera still where
        // it opened.
        camera.setViewportSize({600, 700});
        EXPECT_DOUBLE_EQ(camera.scale(), c.scaleAfterNarrowing);
        if (!c.userMoves) {
            EXPECT_LE(c.contentWidth * camera.scale() + camera.offset().x(), 600);
        }
    }
}

TEST(CanvasController, RefusesNonFiniteNumbers) {
    CanvasController c;
    c.setViewportSize({1000, 800});
    c.apply({2, {10, 10}});
    // The spies are attached after the valid apply, so its own signals are not counted.
    QSignalSpy scale(&c, &CanvasController::scaleChanged), offset(&c, &CanvasController::offsetChanged);
    c.setScale(nan);
    // Infinity is refused, not clamped to 5.
    c.setScale(inf);
    c.setOffset({nan, 0});
    c.pan({0, inf});
    c.zoomTo(nan, {1, 1});
    c.zoomTo(2, {inf, 1});
    c.zoomBy(inf);
    // The scale of 1 is valid by itself, but a camera is taken whole or not at all, so the scale
    // must remain 2.
    c.apply({1, {nan, nan}});
    // A finite scale of zero is refused as well; mapping a view point back to the canvas divides
    // by it.
    c.apply({0, {1, 1}});
    c.setViewportSize({nan, 3});
    expectCamera(c, 2, {10, 10});
    EXPECT_EQ(c.viewportSize(), QSizeF(1000, 800));
    EXPECT_EQ(scale.count() + offset.count(), 0);
}

TEST(CanvasController, EqualWritesAreSilentAndRequestsCount) {
    CanvasController c;
    QSignalSpy scale(&c, &CanvasController::scaleChanged), offset(&c, &CanvasController::offsetChanged),
        seq(&c, &CanvasController::seqChanged);
    // A new controller already has scale 1, so this write is silent. The two offsets differ only
    // in y, and that is enough for a signal each.
    c.setScale(1);
    c.setOffset({3, 4});
    c.setOffset({3, 5});
    EXPECT_EQ(scale.count(), 0);
    EXPECT_EQ(offset.count(), 2);
    c.request(CanvasCommand::fit());
    c.request(CanvasCommand::fit());
    // Two identical commands must count as two requests; comparing the commands alone could not
    // tell the second from the first.
    EXPECT_EQ(c.seq(), 2);
    EXPECT_EQ(seq.count(), 2);
    ASSERT_TRUE(c.pending());
    EXPECT_EQ(c.pending()->kind, CanvasCommand::Kind::fit);
}

// The step is 20 times the scale, doubled while too small: at 0.15 it goes 3, 6, 12. The phase is
// the offset's remainder moved to zero or below, so the grid starts at or before the view's edge:
// 30 with step 12 leaves 6, hence -6. Columns are the width in steps, rounded up, plus 3: 1000 /
// 12 gives 84, hence 87.
TEST(DotGrid, Metrics) {
    struct Case {
        const char* name;
        double scale;
        QPointF offset;
        QSizeF size;
        double step, diameter;
        int columns, rows;
        QPointF phase;
    } cases[] = {
        {"scale 1", 1, {0, 0}, {1000, 700}, 20, 2.8, 53, 38, {0, 0}},
        {"scale 0.5 doubles to 20", 0.5, {40, 0}, {100, 100}, 20, 1.8, 8, 8, {0, 0}},
        {"scale 0.15, offset (30, -5)", 0.15, {30, -5}, {1000, 700}, 12, 1.8, 87, 62, {-6, -5}},
        {"scale 5", 5, {30, -5}, {1000, 700}, 100, 4.4, 13, 10, {-70, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = dotGridMetrics(c.scale, c.offset, c.size);
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->step, c.step);
        EXPECT_NEAR(g->diameter, c.diameter, 1e-12);
        EXPECT_EQ(g->columns, c.columns);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_DOUBLE_EQ(g->phase.x(), c.phase.x());
        EXPECT_DOUBLE_EQ(g->phase.y(), c.phase.y());
    }
    // A view without width, or a scale that is not a number, yields no metrics, so callers must
    // test the result before using it.
    EXPECT_FALSE(dotGridMetrics(1, {0, 0}, {0, 100}));
    EXPECT_FALSE(dotGridMetrics(nan, {0, 0}, {100, 100}));
}

TEST(DotGrid, SkippingRowsWithoutDotsChangesNoPixel) {
    // The grid fills only the rows that cross a dot; the frame is byte for byte the one a fill
    // of the whole view with the grid's brush gives.
    const QSize view(640, 400);
    struct Case {
        double scale;
        QPointF offset, translate; // the camera, and where the painter stands on the device
        QColor background, dot;
    } cases[] = {
        {0.15, {16, 4}, {}, Qt::white, QColor(0, 0, 0, 41)},
        {0.2331, {-3.7, 11.25}, {}, Qt::white, QColor(0, 0, 0, 41)},
        {0.83, {15, 9.5}, {}, QColor(30, 30, 30), QColor(255, 255, 255, 41)},
        {1.77, {-120.3, 7.77}, {0, 0.5}, QColor(30, 30, 30), QColor(255, 255, 255, 41)},
        {4.6, {300.1, -211.9}, {3, -7}, Qt::white, QColor(0, 0, 0, 41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        auto grid = dotGridMetrics(c.scale, c.offset, QSizeF(view));
        ASSERT_TRUE(grid);
        // Both frames share the background, hints, translation and area, so only the way of
        // filling can make them differ. The tile is new in each call, so neither frame can reuse
        // what the other left in it.
        auto frame = [&](bool whole) {
            QImage image(view, QImage::Format_ARGB32_Premultiplied);
            image.fill(c.background);
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.translate(c.translate);
            DotGridTile tile;
            QRectF rect(0, 0, view.width(), view.height());
            QRectF area = rect & QRectF(grid->phase, QSizeF(grid->columns, grid->rows) * grid->step);
            QBrush brush = dotGridBrush(*grid, c.dot, 1, tile);
            if (whole)
                inDeviceBands(p, area, 30, [&](const QRectF&) { p.fillRect(area, brush); });
            else
                paintDotGrid(p, rect, *grid, c.dot, tile);
            return image;
        };
        QImage skipping = frame(false), whole = frame(true);
        EXPECT_TRUE(skipping == whole);
        // Two blank frames would also be equal, so this count shows that dots were really painted.
        int dotted = 0;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) dotted += whole.pixel(x, y) != c.background.rgb();
        EXPECT_GT(dotted, 100);
    }
}

} // namespace
} // namespace tarlo
