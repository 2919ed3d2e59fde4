// In a real window: text selected on a prose card is copied by Ctrl+C and Edit > Copy, and offers
// a comment bubble with its help text and hover look beside the words, not over them; the
// toolbar's icons and the side pane's tabs take the colours of each light or dark choice at once.
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "app/editors/ProseTextMap.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/SidePane.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tarlo {
namespace {

// Selects text, hovers and clicks in a real window, then checks the clipboard, the comment
// bubble's geometry and the pixels of toolbar and side pane controls. Each test calls open first,
// which fills window and menus and waits until the prose card is laid out; the other helpers
// depend on that. Positions start as character ranges in the rendered text, become card points
// once the padding is added, and end as viewport points for the mouse. The appearance setting is
// shared by the whole process, so it is fixed to light before a test and handed back to the system
// choice afterwards.
class SelectionWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        AppearanceWatch::shared().set(AppAppearance::light);
    }
    void TearDown() override {
        // The window is owned here, so it must go through its pointer before the remaining
        // top-level windows are deleted. Comment saves are waited for next, while the temporary
        // folder still exists.
        window.reset();
        test::deleteTopLevelWindows();
        CommentStore::waitForSaved();
        AppearanceWatch::shared().set(AppAppearance::system);
    }
    void open(const std::string& text) {
        window = std::make_unique<DocWindow>(test::writeFile(dir, "p.tarlo.md", text));
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Readiness comes in two stages: first the view, canvas and card have to exist, then the
        // card needs its document and must be visible. Measuring characters earlier would have
        // nothing to measure.
        ASSERT_TRUE(test::waitFor([&] { return view() && view()->canvasView() && prose(); }));
        ASSERT_TRUE(test::waitFor([&] { return prose()->document() && prose()->isVisible(); }));
        menus = window->findChild<MenuModel*>();
    }
    DocumentView* view() const { return window->content()->documentView(); }
    InfiniteCanvas* canvas() const { return view()->canvasView(); }
    // Searches the scene on each call instead of keeping a pointer, and returns null while any
    // step towards the scene is missing, which lets open poll it. The first prose card found is
    // used, which suits texts without diagrams or images between paragraphs.
    ProseCard* prose() const {
        if (!view() || !view()->canvasView() || !view()->canvasView()->scene()) return nullptr;
        for (QGraphicsItem* item : view()->canvasView()->scene()->items())
            if (auto* card = dynamic_cast<ProseCard*>(item)) return card;
        return nullptr;
    }
    // The viewport point of a card point.
    QPoint onScreen(QPointF cardPoint) const {
        return canvas()->mapFromScene(prose()->mapToScene(cardPoint));
    }
    // Drags across the rendered characters [start, end) as a user selects them.
    void select(int start, int end) {
        // Only the first and last characters are measured, so start must be below end. For
        // select(6, 10) on "Alpha beta gamma" these are the "b" at 6 and the "a" at 9.
        QRectF from = proseRangeBounds(*prose()->document(), start, start + 1);
        QRectF to = proseRangeBounds(*prose()->document(), end - 1, end);
        QPointF pad(ProseCard::padding, ProseCard::padding);
        // The press lands one unit inside the first character's left edge and the release one
        // inside the last one's right edge. Each is thus nearest the outer boundary of its
        // character, so both end characters are included and no neighbour is.
        QPoint a = onScreen(QPointF(from.left() + 1, from.center().y()) + pad);
        QPoint b = onScreen(QPointF(to.right() - 1, to.center().y()) + pad);
        QWidget* viewport = canvas()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, a);
        test::mouse(viewport, QEvent::MouseMove, b);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
    }

    QTemporaryDir dir;
    std::unique_ptr<DocWindow> window;
    MenuModel* menus = nullptr;
};

TEST_F(SelectionWindow, SelectedProseIsCopiedByCtrlCAndEditCopy) {
    open("Alpha beta gamma delta.\n\nSecond paragraph.\n");
    select(6, 10);
    ASSERT_TRUE(prose()->selection());
    EXPECT_EQ(prose()->selection()->quote, "beta");

    // A known other value goes in first, so finding "beta" afterwards proves that this copy ran.
    // It is set again before the menu's turn, when the clipboard already holds "beta".
    QApplication::clipboard()->setText("before");
    // Sent to the native window rather than to a chosen widget, so the key is routed by focus and
    // shortcuts as a typed one would be.
    QTest::keyClick(window->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "beta");

    QApplication::clipboard()->setText("before");
    menus->refresh();
    EXPECT_TRUE(menus->action("Copy")->isEnabled());
    EXPECT_FALSE(menus->action("Cut")->isEnabled()) << "rendered text is not edited in place";
    EXPECT_FALSE(menus->action("Paste")->isEnabled());
    menus->action("Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "beta");
    EXPECT_FALSE(view()->commentMode()) << "Ctrl+C is no comment key";
}

// Selected on a paragraph's first line under a heading, the bubble sits beside the selection's
// end, clear of the heading's letters and of the selection, inside the card. It names what it
// does, and its hover look eases in and out rather than switching at once.
TEST_F(SelectionWindow, TheCommentBubbleSitsBesideTheWordsWithItsHelpAndHoverLook) {
    open("# Quarterly budget review notes\n\nAlpha beta gamma delta epsilon zeta eta theta.\n\n"
         "Second paragraph.\n");
    const QString text = prose()->document()->toPlainText();
    const int heading = int(text.indexOf("Quarterly")), alpha = int(text.indexOf("Alpha"));
    ASSERT_GE(heading, 0);
    ASSERT_GT(alpha, heading);
    select(alpha + 6, alpha + 10);
    ASSERT_EQ(prose()->selection()->quote, "beta");
    QGraphicsObject* bubble = prose()->bubble();
    ASSERT_TRUE(bubble && bubble->isVisible());
    const QPointF pad(ProseCard::padding, ProseCard::padding);
    // The heading has 29 characters. Its bounds and the selection's are in document coordinates,
    // while the bubble's are in the card's, so the first two are moved by the padding before they
    // are compared.
    const QRectF headingInk = proseRangeBounds(*prose()->document(), heading, heading + 29).translated(pad);
    const QRectF selected = prose()->selection()->rect.translated(pad);
    const QRectF circle = bubble->mapRectToParent(bubble->shape().boundingRect());
    EXPECT_GE(circle.top(), headingInk.bottom() - 0.5) << "clear of the heading above";
    EXPECT_FALSE(circle.intersects(selected)) << "clear of the selection";
    EXPECT_TRUE(prose()->innerRect().contains(circle)) << "inside the card";
    // The centre belongs 18 units right of the selection: a selection ending at 200 puts it at
    // 218, give or take half a unit. As the circle must also miss the selection, its radius has to
    // stay below that distance.
    EXPECT_NEAR(circle.center().x(), selected.right() + 18, 0.5);

    // The bubble's position is already in card coordinates, so no padding is added.
    QPoint centre = onScreen(bubble->pos());
    QElapsedTimer clock;
    clock.start();
    test::mouse(canvas()->viewport(), QEvent::MouseMove, centre, Qt::NoButton);
    // Read straight after the move, when an eased change can't have reached 1.1 yet. The elapsed
    // time below also requires at least 100 ms to reach it, so a late jump that came too soon
    // fails as well.
    EXPECT_LT(bubble->scale(), 1.1) << "the hover look eases in";
    EXPECT_TRUE(test::waitFor([&] { return bubble->scale() == 1.1; }, 3000)) << "the hover look";
    EXPECT_GE(clock.elapsed(), 100);
    // The help event is sent directly, which avoids depending on how long the pointer must rest
    // before a tooltip is due.
    QHelpEvent help(QEvent::ToolTip, centre, canvas()->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(canvas()->viewport(), &help);
    EXPECT_TRUE(test::waitFor([] { return QToolTip::text() == "Comment on this text"; }, 3000))
        << QToolTip::text().toStdString();
    test::mouse(canvas()->viewport(), QEvent::MouseMove, centre + QPoint(0, 200), Qt::NoButton);
    EXPECT_GT(bubble->scale(), 1.0) << "and out";
    EXPECT_TRUE(test::waitFor([&] { return bubble->scale() == 1.0; }, 3000));

    QTest::mouseClick(canvas()->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(view()->commentStore()->comments().size(), 1u) << "the bubble comments on the text";
    EXPECT_FALSE(bubble->isVisible());
}

// The lightness gap between a control's commonest colour (its background) and the colour farthest
// from it (its ink), as its window shows it.
int inkContrast(QWidget* widget) {
    // Grabs the area from the whole window, so a control that paints no background of its own is
    // measured against what lies behind it.
    QImage image =
        widget->window()->grab(QRect(widget->mapTo(widget->window(), QPoint()), widget->size())).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) {
                          return l.second < r.second;
                      })->first;
    int base = QColor(background).lightness(), best = 0;
    // Taking the largest gap lets the blended pixels at the edges of letters and icons, which lie
    // between the two colours, drop out.
    for (const auto& [rgb, n] : counts) best = std::max(best, std::abs(QColor(rgb).lightness() - base));
    return best;
}

TEST_F(SelectionWindow, ToolbarIconsAndPaneTabsFollowEachAppearanceAtOnce) {
    open("Alpha beta.\n");
    menus->action("Show Editor")->trigger();
    ASSERT_TRUE(view()->sidePane());
    QToolBar* bar = window->findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    QAction* hints = window->toolbar()->action("Hide hints");
    ASSERT_TRUE(hints);
    SidePane* pane = view()->sidePane();
    // The fixture starts in light, so each of the three choices is a real change, and dark is
    // reached both from the start and after a return to light. Ink kept from the previous
    // appearance would lie close to the new background and miss the bound of 100.
    for (AppAppearance choice : {AppAppearance::dark, AppAppearance::light, AppAppearance::dark}) {
        SCOPED_TRACE(rawValue(choice).toStdString());
        AppearanceWatch::shared().set(choice);
        QCoreApplication::processEvents(); // the palette reaches the widgets; nothing rebuilds them
        EXPECT_GT(inkContrast(bar->widgetForAction(hints)), 100) << "the toolbar icon";
        EXPECT_GT(inkContrast(pane->agentButton()), 100) << "the agent tab";
        EXPECT_GT(inkContrast(pane->hideButton()), 100) << "the hide button";
        EXPECT_GT(inkContrast(pane->fileLabel()), 100) << "the source tab's name";
    }
}

} // namespace
} // namespace tarlo
