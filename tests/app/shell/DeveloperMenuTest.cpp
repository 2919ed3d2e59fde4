// The Developer menu: its stored switches reach every window at once, the node gallery window,
// and the welcome shown on demand.

#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/DiagramCard.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/cli/AppFlags.h"
#include "app/navigation/LauncherView.h"
#include "app/navigation/OnboardingController.h"
#include "app/navigation/OnboardingView.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/LauncherWindow.h"
#include "app/shell/MenuModel.h"
#include "app/shell/NodeGalleryWindow.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/theme/Appearance.h"

#include <QAction>
#include <QFile>
#include <QGraphicsScene>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Drives the Developer menu through real windows and judges each switch by its effects: the
// settings file on disk, the menu state in both windows and the pixels a diagram card draws. SetUp
// points the settings at a temporary directory and clears them, so a test starts from the
// defaults. Tests then open windows through the shared WindowRegistry, trigger actions found by
// their titles and read the results with the static helpers. TearDown deletes the top-level
// windows while the directory still exists, since fixture members are destroyed after it.
class DeveloperMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        setDeveloperMode(true); // the environment is read once, maybe before this test
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        // The app's own names, so the switches land where the app keeps them.
        QCoreApplication::setOrganizationName("tarlo");
        // Both names must be set before the default-constructed QSettings below, which takes its
        // location from them; conf() reads the matching config/tarlo/tarlo.conf.
        QCoreApplication::setApplicationName("tarlo");
        QSettings().clear();
        // Alert texts are collected here, so a test can assert that an action raised none.
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    // Returns null when no window opens or its document does not arrive in time, so callers assert
    // the result before using it.
    DocumentView* open(const QString& name, const std::string& text) {
        DocWindow* w = WindowRegistry::shared().openDoc(test::writeFile(dir, name, text));
        DocumentView* view = w ? w->content()->documentView() : nullptr;
        if (view && !::tarlo::testing::waitUntil([view] { return view->document() != nullptr; }))
            return nullptr;
        return view;
    }
    static MenuModel* menus(QWidget* w) { return w->findChild<MenuModel*>(); }
    // The menu is refreshed first so that the visibility read is current. The cast is unchecked: w
    // must be a QMainWindow, not a widget inside one.
    static bool publishShown(QWidget* w) {
        menus(w)->refresh();
        QMenu* publish = static_cast<QMainWindow*>(w)->menuBar()->findChild<QMenu*>("publishMenu");
        return publish && publish->menuAction()->isVisible();
    }
    // Reads the file itself rather than asking QSettings, which proves that a switch was written
    // out. A file that cannot be opened gives an empty string, so a contains() check fails.
    QString conf() const {
        QFile f(dir.filePath("config/tarlo/tarlo.conf"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // How many pixels of the unsupported card's drawing area differ from its background.
    static int inkOfCard(DocumentView* view) {
        // Only the first card found is measured, so a document used here should hold a single
        // diagram.
        for (QGraphicsItem* item : view->canvasView()->scene()->items()) {
            auto* card = dynamic_cast<DiagramCard*>(item);
            if (!card) continue;
            // The inner rectangle is in the card's own coordinates, while render() takes its
            // source area in scene coordinates.
            QRectF area = card->mapRectToScene(card->innerRect());
            QImage image(area.size().toSize(), QImage::Format_RGB32);
            // A new QImage has undefined pixels. With one fill colour, an area where nothing is
            // painted counts as 0 ink instead of noise.
            image.fill(Qt::magenta);
            {
                // The inner scope ends the painter before the pixels are read.
                QPainter p(&image);
                view->canvasView()->scene()->render(&p, QRectF(QPointF(0, 0), area.size()), area);
            }
            // The background is sampled near the corner instead of being fixed, so the count does
            // not depend on the theme. It relies on the drawing leaving that point free.
            QRgb background = image.pixel(2, 2);
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != background;
            return ink;
        }
        // Tells a missing card from a blank one: -1 fails both the "> 50" waits and the "== 0"
        // checks.
        return -1;
    }

    QTemporaryDir dir;
    QStringList alerts;
};

TEST_F(DeveloperMenu, SwitchesReachEveryWindowAtOnce) {
    const std::string unsupported = "# S\n\n```mermaid\neventmodeling\nA->B: hi\n```\n";
    DocumentView* a = open("a.tarlo.md", unsupported);
    DocumentView* b = open("sub/b.tarlo.md", unsupported);
    ASSERT_TRUE(a && b && a != b);
    QWidget* wa = a->window();
    QWidget* wb = b->window();
    QAction* publishing = menus(wa)->action("Enable Publishing");
    ASSERT_TRUE(publishing);
    menus(wa)->refresh();
    EXPECT_FALSE(publishing->isChecked());
    EXPECT_TRUE(menus(wa)->action("Unsupported-Diagram Banner")->isChecked()) << "on by default";
    EXPECT_FALSE(menus(wa)->action("Enable Jump to Source")->isChecked());
    EXPECT_FALSE(publishShown(wa) || publishShown(wb));

    // Each trigger flips the stored value: the first, from window a, turns publishing on for both
    // windows, and the later one, from window b, turns it off for both.
    publishing->trigger();
    EXPECT_TRUE(conf().contains("tarlo.dev.publish=true")) << conf().toStdString();
    EXPECT_TRUE(publishShown(wa));
    EXPECT_TRUE(publishShown(wb));
    EXPECT_TRUE(menus(wb)->action("Enable Publishing")->isChecked());
    menus(wb)->action("Enable Publishing")->trigger();
    EXPECT_TRUE(conf().contains("tarlo.dev.publish=false"));
    EXPECT_FALSE(publishShown(wa) || publishShown(wb));

    // A frame draws a budget's worth of card images, the rest follow in later ones.
    int inkA = 0, inkB = 0;
    EXPECT_TRUE(testing::waitUntil([&] { return (inkA = inkOfCard(a)) > 50; }))
        << "the banner names the keyword";
    EXPECT_TRUE(testing::waitUntil([&] { return (inkB = inkOfCard(b)) > 50; }));
    menus(wa)->action("Unsupported-Diagram Banner")->trigger();
    EXPECT_TRUE(conf().contains("tarlo.dev.unsupportedBanner=false"));
    // Checked without waiting, so the banner must be gone from both cards as soon as the action
    // returns.
    EXPECT_EQ(inkOfCard(a), 0) << "the card's area stays empty";
    EXPECT_EQ(inkOfCard(b), 0);
    menus(wb)->action("Unsupported-Diagram Banner")->trigger();
    // Switched back on from the other window, the card must reach exactly the ink count measured
    // before, not just more than 50.
    EXPECT_TRUE(testing::waitUntil([&] { return inkOfCard(a) == inkA; })) << inkOfCard(a) << " vs " << inkA;

    menus(wa)->action("Enable Jump to Source")->trigger();
    EXPECT_TRUE(conf().contains("tarlo.dev.jumpToSource=true"));
}

TEST_F(DeveloperMenu, NodeGalleryIsOneWindowWithALightAndADarkPane) {
    QMainWindow* launcher = WindowRegistry::shared().openLauncher();
    QAction* gallery = menus(launcher)->action("Node Gallery");
    ASSERT_TRUE(gallery);
    gallery->trigger();
    // The second trigger must not add a second window; the count below checks this.
    gallery->trigger();
    QList<NodeGalleryWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<NodeGalleryWindow*>(w)) windows << g;
    ASSERT_EQ(windows.size(), 1);
    NodeGalleryWindow* window = windows.front();
    EXPECT_EQ(window->windowTitle(), "Node Gallery");
    EXPECT_EQ(window->size(), QSize(1180, 900));
    ASSERT_TRUE(qobject_cast<QScrollArea*>(window->centralWidget()));
    QList<QWidget*> panes = window->findChildren<QWidget*>("galleryPane");
    ASSERT_EQ(panes.size(), 2);
    // findChildren() does not promise left-to-right order, so the panes are sorted by position
    // before index 0 is taken as the light one.
    std::sort(panes.begin(), panes.end(), [](QWidget* x, QWidget* y) { return x->x() < y->x(); });
    EXPECT_EQ(panes[0]->accessibleName(), "Light");
    EXPECT_EQ(panes[1]->accessibleName(), "Dark");
    for (QWidget* pane : panes) EXPECT_EQ(pane->width(), 560);
    // Each pane keeps its own scheme: the page colour behind the sheet.
    QImage light = panes[0]->grab().toImage(), dark = panes[1]->grab().toImage();
    // Samples two pixels in from the left, on the second row from the bottom: in an image 900 high
    // that is y = 898.
    EXPECT_EQ(light.pixelColor(2, light.height() - 2), Appearance::of(ColorScheme::light).textBackground);
    EXPECT_EQ(dark.pixelColor(2, dark.height() - 2), Appearance::of(ColorScheme::dark).textBackground);
    EXPECT_TRUE(alerts.isEmpty());
}

// Shown again although it was completed, over the launcher, window-modal.
TEST_F(DeveloperMenu, ShowWelcomeScreenOpensTheLauncherWithTheWelcome) {
    // Stored before any window opens, so the welcome can only come from the menu action and not
    // from a first run.
    QSettings().setValue("onboarding.firstRunCompleted", true);
    DocumentView* a = open("a.tarlo.md", test::kFlowDoc);
    ASSERT_TRUE(a);
    menus(a->window())->action("Show Welcome Screen")->trigger();
    auto* launcher = qobject_cast<LauncherWindow*>(WindowRegistry::shared().openLauncher());
    ASSERT_TRUE(launcher);
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_TRUE(OnboardingController::shared().isPresented());
    // The controller already reports the welcome as presented, but its view may appear later, so
    // the pointer is awaited before use.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return launcher->view()->welcome() != nullptr; }));
    OnboardingView* welcome = launcher->view()->welcome();
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->parentWidget()->window(), launcher);
    EXPECT_EQ(welcome->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(alerts.isEmpty());
    // Closing the view must end the presentation in the shared controller at once, as no wait
    // follows.
    welcome->close();
    EXPECT_FALSE(OnboardingController::shared().isPresented());
}

} // namespace
} // namespace tarlo
