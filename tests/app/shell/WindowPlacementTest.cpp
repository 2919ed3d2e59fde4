// New windows open wholly inside the screen's available area, shrunk when they do not fit.
#include "ShellTestSupport.h"

#include "app/shell/DocWindow.h"
#include "app/shell/WindowPlacement.h"
#include "app/shell/WindowRegistry.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/WorkspacePaths.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Sizes and expected places are those of the window without its frame, while the fit is worked out
// with the frame on. The launcher's 580 by 580 becomes 596 by 628 framed; centred in 1600 by 968
// below the panel, the frame starts at 502, 202 and the window at 510, 242. On the smaller screen
// the height left is 688 - 40 - 8 = 640, which is what 760 and 720 shrink to.
TEST(WindowPlacement, TheFrameLiesInsideTheAvailableArea) {
    const QMargins frame(8, 40, 8, 8);
    // Screens with a 32-pixel panel along the top.
    const QRect desk1600(0, 32, 1600, 968), desk1280(0, 32, 1280, 688);
    struct Case {
        const char* name;
        QSize wanted, minimum;
        QRect available;
        // Window to open next to. The new one goes 28 right and 28 down of its corner, 100 to 128,
        // if it fits there. From 700 its right edge would reach 728 + 1000 + 8 = 1736, past 1600,
        // so it is centred instead.
        std::optional<QRect> beside;
        QRect expected;
    } cases[] = {
        {"launcher centred", {580, 580}, {560, 460}, desk1600, {}, {510, 242, 580, 580}},
        {"workspace fits 1600x1000", {1100, 760}, {}, desk1600, {}, {250, 152, 1100, 760}},
        {"workspace shrunk to 1280x720", {1100, 760}, {}, desk1280, {}, {90, 72, 1100, 640}},
        {"document shrunk to 1280x720", {1000, 720}, {}, desk1280, {}, {140, 72, 1000, 640}},
        {"beside the active window",
         {1000, 720},
         {},
         desk1600,
         QRect(100, 100, 800, 600),
         {128, 128, 1000, 720}},
        {"centred when beside would leave the area",
         {1000, 720},
         {},
         desk1600,
         QRect(700, 300, 800, 600),
         {300, 172, 1000, 720}},
        {"a minimum larger than the area keeps the title bar in sight",
         {900, 900},
         {900, 900},
         desk1280,
         {},
         {190, 72, 900, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRect placed = placeWindow(c.wanted, c.minimum, frame, c.available, c.beside);
        EXPECT_EQ(placed, c.expected);
        // The last case is exempt: its minimum height of 900 cannot fit in 688, so the bottom
        // hangs out while the top stays at 32 + 40 = 72. An empty minimum has height -1 and
        // passes.
        if (c.minimum.height() <= c.available.height()) {
            EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame)));
        }
    }
}

class Placed : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
    }
    // Runs before the members go, so the windows are deleted while their folder still exists.
    void TearDown() override { test::deleteTopLevelWindows(); }
    QTemporaryDir dir;
};

// The launcher, a workspace window and a document window open at their default sizes on a
// screen that holds them, inside its area.
TEST_F(Placed, TheWindowsOpenInsideTheScreen) {
    QDir(dir.path()).mkpath("w");
    QString doc = test::writeFile(dir, "w/plan.tarlo.md", test::kFlowDoc);
    ProjectLibrary& library = sharedProjectLibrary();
    TarloProject project = library.createProject("W", {canonicalPath(dir.filePath("w").toStdString())});
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Opened {
        const char* name;
        QWidget* window;
        QSize size;
    } opened[] = {{"launcher", WindowRegistry::shared().openLauncher(), {580, 580}},
                  {"workspace", WindowRegistry::shared().openWorkspace(project.id), {1100, 760}},
                  {"document", WindowRegistry::shared().openDoc(doc), {1000, 720}}};
    for (const Opened& o : opened) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.window->size(), o.size);
        // geometry() leaves out the window frame, so this checks the content area.
        EXPECT_TRUE(area.contains(o.window->geometry()))
            << o.window->geometry().x() << "," << o.window->geometry().y();
    }
}

} // namespace
} // namespace tarlo
