// Present mode: the fit, keys watched app-wide, pinch, pan and reset, the window's lifetime and
// look, charts filling the slide, and a document left untouched by presenting.

#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/diagram/DiagramContentView.h"
#include "app/document/DocumentBuffer.h"
#include "app/kinds/PieView.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/PresentationView.h"
#include "app/shell/PresentationWindowController.h"
#include "app/shell/WindowRegistry.h"
#include "app/theme/Appearance.h"
#include "charts/ChartPalette.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarlo {
namespace {

// Drives present mode from outside, through documents generated here, written to a temporary
// directory and opened in a real window. Setting the view's presenting index starts a
// presentation; the tests then send it keys, pinches, drags and wheel turns and read back index,
// zoom, pan and window. An empty index means that nothing is presented. Screen size, alert prompt
// and appearance are process-wide state, so they must be set before presenting starts. The fit
// table and the pie drawing are checked directly, without a window.
std::string diagrams(int n) {
    std::string text = "# Slides\n\n";
    // The index goes into the node names, so two diagrams read A0 --> B0 and A1 --> B1 and differ
    // in their text.
    for (int i = 0; i < n; ++i)
        text +=
            "```mermaid\nflowchart LR\nA" + std::to_string(i) + " --> B" + std::to_string(i) + "\n```\n\n";
    return text;
}

// Gives the tests temporary settings, a fixed screen size and a list that collects alerts in place
// of prompts.
class PresentMode : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
        // A fixed screen keeps the presentation's size independent of the machine running the
        // tests.
        PresentationWindowController::setScreenSize([] { return std::optional<QSize>(QSize(1280, 800)); });
    }
    void TearDown() override {
        // Windows go first, while the temporary directory still exists: it is a member and is
        // removed only with the fixture.
        test::deleteTopLevelWindows();
        // Undoes a test's own provider, such as the one that reports no screen.
        PresentationWindowController::setScreenSize([] { return std::optional<QSize>(QSize(1280, 800)); });
    }
    // Returns null when no window or view came up. The result of the wait is not checked here, so
    // callers must assert both the view and its document before presenting.
    DocumentView* open(const std::string& text) {
        QString path = test::writeFile(dir, "slides.tarlo.md", text);
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        DocumentView* view = w ? w->content()->documentView() : nullptr;
        if (view) test::waitFor([view] { return view->document() != nullptr; });
        return view;
    }
    // Presenting again builds another window, so fetch this anew after the index is set rather
    // than keep the old pointer.
    static PresentationView* shown(DocumentView* view) { return view->presenter()->view(); }
    // The label counts from one: index 4 of five diagrams reads "5 / 5".
    static QString counter(PresentationView* p) { return p->findChild<QLabel*>("presentCounter")->text(); }
    // Sends a two-finger zoom gesture straight to the widget. Delivery is synchronous, so the zoom
    // can be read right after the call.
    static void pinch(QWidget* target, double value) {
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, {300, 200},
                              {300, 200}, target->mapToGlobal(QPointF(300, 200)), value, {}, {});
        QApplication::sendEvent(target, &e);
    }

    QTemporaryDir dir;
    QStringList alerts;
};

// The expected fit is the smaller of the two ratios of free space to diagram size, held between
// 0.1 and 3. Titled, the height gives (900 - 240) / 400 = 1.65, less than the width's ratio. The
// narrow window has 290 - 210 = 80 across, and 80 / 160 = 0.5. The 1 by 1 diagram is an exception:
// it stays at 1 where the ratio alone would be held at 3.
TEST(PresentationFit, FitsTheWindowLessItsMargins) {
    struct Case {
        const char* name;
        QSizeF window, diagram;
        bool titled;
        double fit;
    } cases[] = {
        {"titled: the height less 240 decides", {1440, 900}, {600, 400}, true, 1.65},
        {"untitled: the height less 150 decides", {1440, 900}, {600, 400}, false, 1.875},
        {"a point-sized diagram keeps fit 1", {1440, 900}, {1, 1}, false, 1},
        {"a narrow window leaves 80 across", {290, 900}, {160, 100}, false, 0.5},
        {"never above 3", {1440, 900}, {10, 10}, false, 3},
        {"never below 0.1", {1440, 900}, {100000, 100}, false, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(presentationFit(c.window, c.diagram, c.titled), c.fit) << c.name;
}

TEST_F(PresentMode, KeysStepThroughTheDiagramsFromAnyWindow) {
    DocumentView* view = open(diagrams(5));
    ASSERT_TRUE(view && view->document());
    int changes = 0;
    QObject::connect(view, &DocumentView::presentingIndexChanged, [&] { ++changes; });
    view->setPresentingIndex(0);
    PresentationView* p = shown(view);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->keysInstalled());
    // A visible line edit would take a space as text, so it shows whether a key was consumed or
    // passed on.
    QLineEdit other; // keys typed into another window
    other.show();
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int current;
    } steps[] = {
        {"space steps on", Qt::Key_Space, Qt::NoModifier, 1},
        {"right steps on", Qt::Key_Right, Qt::NoModifier, 2},
        {"down steps on", Qt::Key_Down, Qt::NoModifier, 3},
        {"left steps back", Qt::Key_Left, Qt::NoModifier, 2},
        {"up steps back", Qt::Key_Up, Qt::NoModifier, 1},
        {"modifiers are ignored", Qt::Key_Right, Qt::ShiftModifier, 2},
        {"to the last", Qt::Key_Right, Qt::NoModifier, 3},
        {"last", Qt::Key_Right, Qt::NoModifier, 4},
        {"past the last nothing moves", Qt::Key_Space, Qt::NoModifier, 4},
    };
    // The steps build on one another from index 0, so their order matters: 1, 2, 3, 2, 1, 2, 3, 4,
    // and 4 again at the end.
    for (const Step& s : steps) {
        QTest::keyClick(&other, s.key, s.modifiers);
        EXPECT_EQ(p->current(), s.current) << s.name;
    }
    EXPECT_EQ(counter(p), "5 / 5");
    EXPECT_FALSE(p->findChild<QToolButton*>("presentNext")->isEnabled());
    EXPECT_EQ(other.text(), "") << "the consumed keys never reached the other window";
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_EQ(other.text(), "a") << "other keys pass";
    // Three steps back from index 4 reach index 1, which the counter shows as 2.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&other, Qt::Key_Up);
    EXPECT_EQ(counter(p), "2 / 5");
    // The first key reaches index 0; the second has nowhere to go and must not wrap round to the
    // last diagram.
    QTest::keyClick(&other, Qt::Key_Left);
    QTest::keyClick(&other, Qt::Key_Left);
    EXPECT_EQ(p->current(), 0) << "before the first nothing moves";
    EXPECT_FALSE(p->findChild<QToolButton*>("presentPrevious")->isEnabled());
    EXPECT_EQ(view->presentingIndex(), 0) << "stepping is the view's own";

    // Drops the changes counted so far, so that the one expected below belongs to Escape alone.
    changes = 0;
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_FALSE(view->presentingIndex());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(view->presenter()->window());
    // The space now lands behind the "a" typed earlier, which shows that the key watch ended with
    // the window.
    QTest::keyClick(&other, Qt::Key_Space);
    EXPECT_EQ(other.text(), "a ") << "with present mode ended, keys pass again";
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(PresentMode, OneDiagramHasNoNavigationYetConsumesTheKeys) {
    DocumentView* view = open(diagrams(1));
    ASSERT_TRUE(view && view->document());
    view->setPresentingIndex(0);
    PresentationView* p = shown(view);
    ASSERT_TRUE(p);
    // Asks for the explicit hidden state, which does not depend on whether the parent window is on
    // screen.
    EXPECT_TRUE(p->findChild<QWidget*>("presentNavigation")->isHidden());
    EXPECT_EQ(p->findChild<QToolButton*>("exitPresentMode")->toolTip(), "Exit present mode (Esc)");
    QLineEdit other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Space);
    QTest::keyClick(&other, Qt::Key_Right);
    EXPECT_EQ(p->current(), 0);
    EXPECT_EQ(other.text(), "");
    p->findChild<QToolButton*>("exitPresentMode")->click();
    EXPECT_FALSE(view->presentingIndex());
}

TEST_F(PresentMode, PinchPanResetAndSteps) {
    DocumentView* view = open(diagrams(3));
    ASSERT_TRUE(view && view->document());
    view->setPresentingIndex(0);
    PresentationView* p = shown(view);
    ASSERT_TRUE(p);
    // Taken while zoom is still 1, so this is the bare fit that the later scale is compared with.
    double fitted = p->scale();
    ASSERT_GT(fitted, 0);
    // A pinch multiplies the zoom by 1 + value: 1.0 doubles it, so 8 is reached after three and
    // the other pinches must stay there. A value of -0.9 leaves a tenth, and the zoom stops at
    // 0.25; one doubling from there gives 0.5.
    for (int i = 0; i < 40; ++i) pinch(p, 1.0);
    EXPECT_DOUBLE_EQ(p->zoom(), 8);
    for (int i = 0; i < 40; ++i) pinch(p, -0.9);
    EXPECT_DOUBLE_EQ(p->zoom(), 0.25);
    pinch(p, 1.0);
    EXPECT_DOUBLE_EQ(p->zoom(), 0.5);
    // A NaN that got into the zoom would survive every later multiplication, so such values must
    // be dropped before they are applied.
    pinch(p, std::numeric_limits<double>::quiet_NaN());
    pinch(p, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(p->zoom(), 0.5) << "non-finite pinches are ignored";
    EXPECT_NEAR(p->scale(), fitted * 0.5, 1e-9) << "zoom is on top of the fit";

    // Pan is the whole way from press to last point, (160 - 100, 140 - 100) = (60, 40). The wheel
    // then adds its delta of (-5, 7).
    test::drag(p, {{100, 100}, {130, 90}, {160, 140}});
    EXPECT_EQ(p->pan(), QPointF(60, 40));
    test::wheel(p, {-5, 7}, {});
    EXPECT_EQ(p->pan(), QPointF(55, 47));

    // The full event sequence of a double click, as Qt delivers it. The reset is waited for, since
    // it need not be complete when the last event returns.
    test::mouse(p, QEvent::MouseButtonPress, {200, 200});
    test::mouse(p, QEvent::MouseButtonRelease, {200, 200});
    test::mouse(p, QEvent::MouseButtonDblClick, {200, 200});
    test::mouse(p, QEvent::MouseButtonRelease, {200, 200});
    ASSERT_TRUE(test::waitFor([p] { return p->zoom() == 1 && p->pan().isNull(); }));

    // Moves both zoom and pan off their defaults, so that the step has something to reset.
    pinch(p, 1.0);
    test::drag(p, {{100, 100}, {150, 150}});
    p->step(+1);
    EXPECT_EQ(p->current(), 1);
    ASSERT_TRUE(test::waitFor([p] { return p->zoom() == 1 && p->pan().isNull(); })) << "a step fits again";
}

TEST_F(PresentMode, PresentingAgainReplacesTheWindowAndAnOutsideCloseClearsOnce) {
    DocumentView* view = open(diagrams(2));
    ASSERT_TRUE(view && view->document());
    int changes = 0;
    QObject::connect(view, &DocumentView::presentingIndexChanged, [&] { ++changes; });
    view->setPresentingIndex(0);
    // A QPointer turns null when its widget is destroyed, which lets the test see the old window
    // go.
    QPointer<QWidget> first = view->presenter()->window();
    ASSERT_TRUE(first);
    EXPECT_EQ(view->presenter()->contentSize(), QSize(1280, 800));
    view->setPresentingIndex(1);
    EXPECT_EQ(view->presentingIndex(), 1) << "the replaced window did not clear it";
    QPointer<QWidget> second = view->presenter()->window();
    ASSERT_TRUE(second && second != first.data());
    EXPECT_EQ(shown(view)->current(), 1);
    // Deletions requested with deleteLater wait in the event queue; this carries them out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the old window is gone";

    // Starting and replacing also changed the index; only the close is to be counted.
    changes = 0;
    second->close(); // as the window manager would
    EXPECT_FALSE(view->presentingIndex());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(view->presenter()->window());

    // With no screen to ask, the content falls back to 1440 by 900.
    PresentationWindowController::setScreenSize([] { return std::nullopt; });
    view->setPresentingIndex(0);
    EXPECT_EQ(view->presenter()->contentSize(), QSize(1440, 900)) << "no screen";
    view->tearDown();
    EXPECT_FALSE(view->presenter()->window()) << "tear-down closes it";
}

TEST_F(PresentMode, DarkAppearanceOnALightDesktopDrawsDark) {
    storeAppearance(AppAppearance::dark);
    // Makes the watch take up the stored choice before the window is built.
    AppearanceWatch::shared().refresh();
    DocumentView* view = open(diagrams(1));
    ASSERT_TRUE(view && view->document());
    view->setPresentingIndex(0);
    PresentationView* p = shown(view);
    ASSERT_TRUE(p);
    QImage shot = p->grab().toImage();
    // Three pixels in from the left edge lies background, clear of the centred diagram.
    QColor corner = shot.pixelColor(3, shot.height() / 2);
    EXPECT_LT(corner.lightnessF(), 0.3) << corner.name().toStdString();
    EXPECT_EQ(corner, Appearance::of(ColorScheme::dark).windowBackground);
    // Ends the dark presentation, so p must not be used from here on; the next one is built under
    // the light appearance.
    view->setPresentingIndex(std::nullopt);
    AppearanceWatch::shared().set(AppAppearance::light);
    view->setPresentingIndex(0);
    QColor light = shown(view)->grab().toImage().pixelColor(3, 3);
    EXPECT_GT(light.lightnessF(), 0.7) << light.name().toStdString();
}

TEST(PresentedPie, FillsTheSlideWithPaletteColoursAndAGrownLegend) {
    TarloDocument doc =
        Tarlo::parse("```mermaid\npie title Pets\n\"Dogs\" : 40\n\"Cats\" : 30\n\"Birds\" : 30\n```\n");
    std::vector<Diagram> ds = doc.diagrams();
    ASSERT_EQ(ds.size(), 1u);
    LaidOutDiagram laid = DiagramLayout::layout(ds[0], LayoutConfig::defaults(), CachingTextMeasurer());
    QSizeF size(900, 600);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before pixels are read from the image.
        QPainter painter(&image);
        drawDiagramFilling(painter, laid, TarloTheme(), Appearance::of(ColorScheme::light), KindSettings{},
                           size, 2);
    }
    // Same size and scale as the drawing above, so these rectangles tell where the painted sectors
    // and swatches are.
    PieFill fill = pieFillLayout(laid, size, 2);
    EXPECT_DOUBLE_EQ(fill.fontSize, 26) << "chartScale 2 gives 26-unit legend text";
    ASSERT_EQ(fill.swatches.size(), 3u);
    EXPECT_GT(fill.pie.width(), size.width() / 2) << "the pie takes the offered space";
    EXPECT_DOUBLE_EQ(fill.swatches[0].width(), 22);
    // Sums the differences of the three channels, leaving room for small rounding in the painted
    // colours.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
               12;
    };
    // Slices clockwise from 12 o'clock: 40 % then 30 % then 30 %.
    QPointF c = fill.pie.center();
    // A quarter of the width is half the radius, well inside a sector and away from its edges.
    double r = fill.pie.width() / 4;
    // Middle of each share as a part of the turn: 0 to 0.4 gives 0.2, 0.4 to 0.7 gives 0.55, 0.7
    // to 1 gives 0.85.
    double midAngles[] = {0.2 * 2 * M_PI, 0.55 * 2 * M_PI, 0.85 * 2 * M_PI};
    for (int i = 0; i < 3; ++i) {
        QColor want = ChartPalette::color(i);
        // Angles run clockwise from the top while y grows downwards, hence sine for x and a
        // subtracted cosine for y.
        QPointF at(c.x() + r * std::sin(midAngles[i]), c.y() - r * std::cos(midAngles[i]));
        EXPECT_TRUE(near(image.pixelColor(at.toPoint()), want)) << "sector " << i;
        EXPECT_TRUE(near(image.pixelColor(fill.swatches[i].center().toPoint()), want)) << "legend row " << i;
    }
    // The legend text is 13 units at scale 1. A display scale of 0.5 must leave it there and not
    // shrink it to 6.5.
    EXPECT_DOUBLE_EQ(
        pieFillLayout(laid, size,
                      KindEnv{TarloTheme(), Appearance::of(ColorScheme::light), {}, nullptr, true, 0.5, size}
                          .chartDisplayScale())
            .fontSize,
        13)
        << "below 1 the legend stays unscaled";
}

TEST_F(PresentMode, PresentingLeavesTheDocumentUntouched) {
    std::string text = diagrams(3);
    DocumentView* view = open(text);
    ASSERT_TRUE(view && view->document());
    view->setPresentingIndex(1);
    PresentationView* p = shown(view);
    ASSERT_TRUE(p);
    QLineEdit other;
    other.show();
    // From index 1 the keys lead to 2, 1, 2 and 1, so every one of them really moves the
    // presentation.
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Space, Qt::Key_Up}) QTest::keyClick(&other, k);
    pinch(p, 0.5);
    test::drag(p, {{300, 300}, {500, 420}});
    test::wheel(p, {10, -20}, {});
    QTest::keyClick(&other, Qt::Key_Escape);
    // Lets work queued by the gestures and by closing run before the buffer is checked.
    QCoreApplication::processEvents();
    // Nothing waits for the autosave and nothing was queued: no write can follow.
    EXPECT_FALSE(view->buffer()->pendingAutosaveText());
    EXPECT_EQ(view->buffer()->diskWriteGeneration(), 0);
    // Compares the file itself with the text first written, independently of what the buffer
    // reports.
    QFile f(dir.filePath("slides.tarlo.md"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), text);
}

} // namespace
} // namespace tarlo
