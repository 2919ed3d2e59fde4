// Exporting a document's diagram as a PNG from its window: the diagram whose card lies nearest
// the middle of the visible canvas, the proposed file name, and a save that fails.
#include "ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DiagramImageActions.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentStore.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

constexpr const char* kTwoDiagrams = "---\ntitle: Auth: login/logout\n---\n# Auth\n\n```mermaid\nflowchart "
                                     "LR\na[Login] --> b[Session]\n```\n\nBetween.\n\n```mermaid\nflowchart "
                                     "TD\nc[Logout]\n```\n";

class DiagramExportAction : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([](QWidget*, const QString&, const QString&) {});
        saved = ExportPrompts::shared();
        ExportPrompts::shared().askSaveLocation = [this](const QString& proposed) -> std::optional<QString> {
            proposals << proposed;
            return target;
        };
        ExportPrompts::shared().exportFailed = [this](const QString& text) { failures << text; };
    }
    void TearDown() override {
        ExportPrompts::shared() = saved;
        test::deleteTopLevelWindows();
    }
    DocumentView* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        return w ? w->content()->documentView() : nullptr;
    }
    QTemporaryDir dir;
    ExportPrompts saved;
    QStringList proposals, failures;
    std::optional<QString> target;
};

TEST_F(DiagramExportAction, ExportsTheDiagramNearestTheViewportCentre) {
    DocumentView* view = open(test::writeFile(dir, "auth.md", kTwoDiagrams));
    ASSERT_TRUE(view && view->document());
    ASSERT_EQ(view->document()->blocks.size(), 4u);
    // The cards as the content reports them: block 1 at the origin, block 3 under the centre.
    CardFrames frames;
    frames.set(
        {{1, QRectF(0, 0, 200, 100)}, {2, QRectF(240, 150, 100, 100)}, {3, QRectF(240, 150, 100, 100)}}, {});
    view->commentStore()->setCardFrames(&frames);

    EXPECT_EQ(view->diagramBlockNearestViewportCenter(), std::nullopt) << "no viewport yet";
    CanvasController* camera = view->camera();
    camera->setViewportSize({800, 600});
    camera->apply({2, {-100, -50}});
    // The centre is (250, 175) on the canvas: inside block 3's card; block 2 is prose.
    EXPECT_EQ(view->diagramBlockNearestViewportCenter(), 3u);
    // Distance is to the rectangle: a far-off card loses to one that merely comes close.
    frames.set({{1, QRectF(0, 0, 200, 100)}, {3, QRectF(600, 600, 100, 100)}}, {});
    EXPECT_EQ(view->diagramBlockNearestViewportCenter(), 1u);
    frames.set({{1, QRectF(0, 0, 200, 100)}, {3, QRectF(240, 150, 100, 100)}}, {});

    target = dir.filePath("out.png");
    view->exportDiagramPNG();
    ASSERT_EQ(proposals, QStringList{"Auth- login-logout.png"});
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    QImage image(*target);
    ASSERT_FALSE(image.isNull());
    // One node (the second diagram) is narrower than two side by side (the first).
    target = dir.filePath("first.png");
    camera->setViewportSize({0, 0});
    view->exportDiagramPNG();
    QImage first(*target);
    ASSERT_FALSE(first.isNull());
    EXPECT_LT(image.width(), first.width());
}

TEST_F(DiagramExportAction, ASaveThatCannotBeWrittenSaysWhyAndACancelSaysNothing) {
    DocumentView* view = open(test::writeFile(dir, "auth.md", kTwoDiagrams));
    ASSERT_TRUE(view && view->document());
    // A folder no one can write into, whoever runs the test: it is a file.
    test::writeFile(dir, "locked", "not a folder");
    target = dir.filePath("locked/x.png");
    view->exportDiagramPNG();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("Couldn't save the PNG to x.png: ")) << failures[0].toStdString();
    EXPECT_GT(failures[0].size(), QString("Couldn't save the PNG to x.png: ").size());
    EXPECT_FALSE(QFileInfo::exists(*target));

    failures.clear();
    target.reset();
    view->exportDiagramPNG();
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(proposals.size(), 2);
}

} // namespace
} // namespace tarlo
