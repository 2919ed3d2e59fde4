/*
 * Sends real wheel, gesture, mouse and key events to a canvas in an active window and reads the
 * camera they leave behind. A viewport point is a canvas point times the scale plus the offset,
 * and the expected numbers follow from that. Most tests first apply a known camera, then act, then
 * compare scale and offset. Commands and key zooms reach their target later and are polled, while
 * wheel, pinch and mouse take effect at once. The cursor, the zoom controls and the scale label
 * are covered as well.
 */
#include "app/canvas/InfiniteCanvas.h"
#include "CanvasTestSupport.h"
#include "app/theme/Appearance.h"

#include <QGraphicsRectItem>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace tarlo {
namespace {

using test::mouse;
using test::waitFor;
using test::wheel;

// A window with a text field above a 1000 x 700 canvas, shown and active.
struct Fixture {
    QWidget window;
    // Child of the window, as is the canvas, so the window deletes both.
    QLineEdit* field;
    CanvasController camera;
    InfiniteCanvas* canvas;
    // Without a camera passed in, the canvas uses one of its own and the camera member stays idle.
    // Tests go through cam(), which gives the one in use either way.
    explicit Fixture(bool passCamera = true) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit(&window);
        canvas = new InfiniteCanvas(passCamera ? &camera : nullptr, &window);
        // The fixed size puts the centre at (500, 350), from which the expected offsets of fit and
        // focus are worked out.
        canvas->setFixedSize(1000, 700);
        layout->addWidget(field);
        layout->addWidget(canvas);
        window.show();
        window.activateWindow();
        // Key events and focus need an active window. This is EXPECT because ASSERT returns from
        // the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    CanvasController& cam() { return canvas->camera(); }
};

// A notch of a line-based wheel is the desktop's scroll lines of 12 points each; touchpad pixels
// pan as they come; Ctrl turns the wheel into a zoom of 0.1 a notch about the pointer.
TEST(InfiniteCanvas, WheelPansByPixelsOrLinesAndZoomsWithControl) {
    const double line = 12.0 * QApplication::wheelScrollLines();
    // An angle of 120 is one notch, so 60 moves half as far. Pixels win over the angle when
    // panning, but with Ctrl the angle decides. Zooming about (300, 200) by 1.1 moves the offset
    // to 300 - 330 = -30 and 200 - 220 = -20; by 0.9 it gives 30 and 20.
    struct Case {
        const char* name;
        QPoint pixels, angle;
        Qt::KeyboardModifiers mods;
        double scale;
        QPointF offset;
    } cases[] = {
        {"notch down", {}, {0, 120}, Qt::NoModifier, 1, {0, line}},
        {"notch left", {}, {120, 0}, Qt::NoModifier, 1, {line, 0}},
        {"half notch", {}, {0, -60}, Qt::NoModifier, 1, {0, -line / 2}},
        {"touchpad pixels", {-2, 3}, {0, 120}, Qt::NoModifier, 1, {-2, 3}},
        {"Ctrl notch zooms in", {}, {0, 120}, Qt::ControlModifier, 1.1, {-30, -20}},
        {"Ctrl notch back zooms out", {}, {0, -120}, Qt::ControlModifier, 0.9, {30, 20}},
        {"Ctrl on a touchpad zooms", {0, 5}, {0, 120}, Qt::ControlModifier, 1.1, {-30, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.cam().apply({1, {0, 0}});
        QPointF at(300, 200);
        // The canvas point under the pointer before the event. A zoom has to leave the same point
        // there.
        QPointF under = f.cam().canvasPoint(at);
        wheel(f.canvas->viewport(), c.pixels, c.angle, c.mods, at);
        EXPECT_DOUBLE_EQ(f.cam().scale(), c.scale);
        EXPECT_NEAR(f.cam().offset().x(), c.offset.x(), 1e-9);
        EXPECT_NEAR(f.cam().offset().y(), c.offset.y(), 1e-9);
        if (c.mods & Qt::ControlModifier) {
            QPointF still = f.cam().canvasPoint(at);
            EXPECT_NEAR(still.x(), under.x(), 0.5);
            EXPECT_NEAR(still.y(), under.y(), 0.5);
        }
    }
}

TEST(InfiniteCanvas, PinchZoomsAboutThePointAndRefusesNonFinite) {
    Fixture f;
    f.cam().apply({1, {0, 0}});
    // Delivers a zoom gesture at (300, 200) straight to the viewport. The value is a relative
    // change: 0.1 multiplies the scale by 1.1.
    auto pinch = [&](double value) {
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, {300, 200},
                              {300, 200}, f.canvas->viewport()->mapToGlobal(QPointF(300, 200)), value, {},
                              {});
        QApplication::sendEvent(f.canvas->viewport(), &e);
    };
    pinch(0.1);
    EXPECT_DOUBLE_EQ(f.cam().scale(), 1.1);
    EXPECT_NEAR(f.cam().offset().x(), -30, 1e-9);
    EXPECT_NEAR(f.cam().offset().y(), -20, 1e-9);
    // Were either value taken, the scale would stop being finite and no later zoom could bring it
    // back.
    pinch(std::numeric_limits<double>::quiet_NaN());
    pinch(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(f.cam().scale(), 1.1);
}

TEST(InfiniteCanvas, ClicksOnEmptyCanvasPanPlaceCommentsAndOpenSource) {
    Fixture f;
    // With this camera the viewport point (110, 70) is the canvas point ((110 - 10) / 2, (70 - 10)
    // / 2) = (50, 30).
    f.cam().apply({2, {10, 10}});
    std::vector<QPointF> placed, opened;
    f.canvas->onPlaceComment = [&](QPointF p) { placed.push_back(p); };
    f.canvas->onOpenSource = [&](QPointF p) { opened.push_back(p); };
    QWidget* vp = f.canvas->viewport();

    f.canvas->setCommentMode(true);
    test::drag(vp, {{110, 70}});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], QPointF(50, 30));
    test::drag(vp, {{110, 70}, {113.9, 70}}); // under 4 points: a click, reported where it ends
    ASSERT_EQ(placed.size(), 2u);
    // The camera already followed the pointer by 3.9, so the offset is 13.9 and (113.9 - 13.9) / 2
    // is 50 again. That small pan is also why the camera is set anew before the next drag.
    EXPECT_EQ(placed[1], QPointF(50, 30));
    f.cam().apply({2, {10, 10}});
    test::drag(vp, {{110, 70}, {114, 70}}); // 4 points is a pan, not a click
    EXPECT_EQ(placed.size(), 2u);
    EXPECT_EQ(f.cam().offset(), QPointF(14, 10));

    f.canvas->setCommentMode(false);
    mouse(vp, QEvent::MouseButtonPress, {100, 100});
    mouse(vp, QEvent::MouseButtonRelease, {100, 100});
    mouse(vp, QEvent::MouseButtonDblClick, {100, 100});
    mouse(vp, QEvent::MouseButtonRelease, {101, 100});
    ASSERT_EQ(opened.size(), 1u);
    // The offset is still (14, 10) from the last pan. The release at (101, 100) counts, not the
    // press: (101 - 14) / 2 = 43.5 and (100 - 10) / 2 = 45.
    EXPECT_EQ(opened[0], QPointF(43.5, 45));
    EXPECT_TRUE(placed.size() == 2u);
}

TEST(InfiniteCanvas, MouseOverAnItemGoesToTheScene) {
    Fixture f;
    f.cam().apply({1, {0, 0}});
    auto* card = new QGraphicsRectItem(0, 0, 100, 100, f.canvas->contentRoot());
    card->setBrush(Qt::white);
    card->setFlag(QGraphicsItem::ItemIsMovable);
    // At scale 1 and offset 0 viewport and content coordinates coincide, so the card moves by
    // exactly the drag, (20, 30), while the camera stays.
    test::drag(f.canvas->viewport(), {{50, 50}, {70, 80}});
    EXPECT_EQ(f.cam().offset(), QPointF(0, 0));
    EXPECT_EQ(card->pos(), QPointF(20, 30));
}

TEST(InfiniteCanvas, SpacePansOnlyWhenFocusIsInTheCanvas) {
    Fixture f;
    f.cam().apply({1, {0, 0}});
    auto* card = new QGraphicsRectItem(0, 0, 100, 100, f.canvas->contentRoot());
    card->setBrush(Qt::white);
    card->setFlag(QGraphicsItem::ItemIsMovable);

    f.field->setFocus();
    // The key belongs to the text field while that has the focus: it types a space, and the canvas
    // must not take it as held.
    QTest::keyClick(f.field, Qt::Key_Space);
    EXPECT_EQ(f.field->text(), " ");
    EXPECT_FALSE(f.canvas->spaceHeld());

    f.canvas->setFocus();
    QTest::keyPress(f.canvas, Qt::Key_Space);
    EXPECT_TRUE(f.canvas->spaceHeld());
    // Holding space pushes one override cursor and pressing the mouse a second. Each release has
    // to pop its own, because an override left behind would change the cursor of the whole
    // application.
    EXPECT_EQ(f.canvas->cursorDepth(), 1);
    QWidget* vp = f.canvas->viewport();
    mouse(vp, QEvent::MouseButtonPress, {50, 50});
    EXPECT_EQ(f.canvas->cursorDepth(), 2);
    mouse(vp, QEvent::MouseMove, {60, 55});
    mouse(vp, QEvent::MouseButtonRelease, {60, 55});
    EXPECT_EQ(f.canvas->cursorDepth(), 1);
    EXPECT_EQ(f.cam().offset(), QPointF(10, 5)); // over the card, yet the canvas panned
    EXPECT_EQ(card->pos(), QPointF(0, 0));
    QTest::keyRelease(f.canvas, Qt::Key_Space);
    EXPECT_FALSE(f.canvas->spaceHeld());
    EXPECT_EQ(f.canvas->cursorDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(InfiniteCanvas, ZoomKeysAndCommands) {
    Fixture f;
    f.cam().setContentSize({480, 300});
    f.cam().apply({4.5, {0, 0}});
    f.canvas->setFocus();
    QTest::keyClick(f.canvas, Qt::Key_Equal, Qt::ControlModifier);
    // One step multiplies by 1.25, which would make 5.625, so the scale stops at its maximum of 5.
    // The exact comparison means that the zoom must end on the target itself and not near it.
    EXPECT_TRUE(waitFor([&] { return f.cam().scale() == 5; }));

    f.cam().request(CanvasCommand::fit());
    // Both 1000 / 480 and 700 / 300 exceed 2, so 1.4 is a ceiling and not the largest scale that
    // fits. The content is centred across, 500 - 336 = 164, and starts 20 from the top.
    EXPECT_TRUE(waitFor([&] { return f.cam().scale() == 1.4; }));
    EXPECT_EQ(f.cam().offset(), QPointF(500 - 480 * 1.4 / 2, 20));

    // The centre of the rectangle, (200, 150), goes to the middle of the view: 500 - 320 = 180 and
    // 350 - 240 = 110. Two equal requests must count as two pulses, and do so before the camera
    // has moved.
    f.cam().request(CanvasCommand::focus({100, 100, 200, 100}, {}, true));
    f.cam().request(CanvasCommand::focus({100, 100, 200, 100}, {}, true));
    EXPECT_EQ(f.canvas->pulseID(), 2);
    EXPECT_TRUE(waitFor([&] { return f.cam().scale() == 1.6; }));
    EXPECT_EQ(f.cam().offset(), QPointF(500 - 200 * 1.6, 350 - 150 * 1.6));

    // A scale that is not a number refuses the whole command, so not even the pulse is counted.
    f.cam().request(CanvasCommand::focus({0, 0, 10, 10}, std::numeric_limits<double>::quiet_NaN(), true));
    EXPECT_EQ(f.canvas->pulseID(), 2);
}

// The desktop's own zoom keys work beside Ctrl+= and Ctrl+-.
TEST(InfiniteCanvas, StandardZoomBindingsZoomAboutTheCentre) {
    struct Case {
        const char* name;
        QKeySequence::StandardKey key;
        double scale;
    } cases[] = {{"zoom in", QKeySequence::ZoomIn, 1.25}, {"zoom out", QKeySequence::ZoomOut, 0.8}};
    for (const Case& c : cases) {
        // The bindings depend on the platform and there may be several, so each is pressed on a
        // fresh canvas that starts at a scale of 1. Only the first chord of a sequence is sent.
        QList<QKeySequence> bindings = QKeySequence::keyBindings(c.key);
        ASSERT_FALSE(bindings.isEmpty()) << c.name;
        for (const QKeySequence& binding : bindings) {
            SCOPED_TRACE(std::string(c.name) + " " + binding.toString().toStdString());
            Fixture f;
            f.cam().apply({1, {0, 0}});
            f.canvas->setFocus();
            QTest::keyClick(f.canvas, binding[0].key(), binding[0].keyboardModifiers());
            EXPECT_TRUE(waitFor([&] { return f.cam().scale() == c.scale; }));
        }
    }
}

TEST(InfiniteCanvas, OwnCameraPerformsNoCommandsButFitsFirst) {
    Fixture f(false);
    f.canvas->setContentSize({480, 300});
    EXPECT_TRUE(f.cam().didFit());
    // The first fit keeps a scale of 1: 500 - 480 / 2 = 260 across and 20 from the top.
    EXPECT_EQ(f.cam().offset(), QPointF(260, 20));
    f.cam().request(CanvasCommand::fit());
    // A performed fit would end at 1.4, as with a shared camera, but only after a while. Without
    // the pause the check would pass before anything could happen.
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(f.cam().scale(), 1);
}

// The zoom controls sit on their own backing, in either scheme, whatever card lies under them.
TEST(InfiniteCanvas, ControlsStayReadableOverCards) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Fixture f;
        f.canvas->setColorScheme(scheme);
        QColor ink = scheme == ColorScheme::light ? Qt::black : Qt::white; // as a card's text would be
        auto* card = new QGraphicsRectItem(0, 0, 4000, 4000, f.canvas->contentRoot());
        card->setBrush(ink);
        card->setPen(Qt::NoPen);
        // The card now spans from -100 to 3900 in both directions, so it lies under the entire
        // canvas and the controls.
        f.cam().apply({1, QPointF(-100, -100)});
        auto* bar = f.canvas->findChild<QWidget*>("canvasControls");
        ASSERT_TRUE(bar);
        // grab() draws the child widgets too. The image is in device pixels, so the position of
        // the controls is multiplied by the pixel ratio before the colour is read.
        QImage frame = f.canvas->grab().toImage();
        // Inside the capsule, clear of the buttons' text: the material, not the card.
        QColor under = frame.pixelColor(frame.devicePixelRatio() *
                                        (bar->geometry().topLeft() + QPoint(4, bar->height() / 2)));
        const Appearance& a = Appearance::of(scheme);
        // The backing may let a little of the card through: it has to stay within 40 of the window
        // background in lightness and more than 100 away from the card.
        EXPECT_LT(std::abs(under.lightness() - a.windowBackground.lightness()), 40) << int(scheme);
        EXPECT_GT(std::abs(under.lightness() - ink.lightness()), 100) << int(scheme);
    }
}

TEST(InfiniteCanvas, ScaleLabel) {
    // The percentage is cut, not rounded, so 99.9 shows as 99. The value 0.15 is stored slightly
    // below its decimal form and must still not drop to 14.
    EXPECT_EQ(scaleLabelText(0.999), "99%");
    EXPECT_EQ(scaleLabelText(1.25), "125%");
    EXPECT_EQ(scaleLabelText(0.15), "15%");
}

} // namespace
} // namespace tarlo
