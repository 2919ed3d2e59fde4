// Document actions from the window's toolbar and menus: copying the comments with Ctrl+. and
// resetting every stored canvas position as one step that one undo restores.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "../canvas/CanvasTestSupport.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"

#include "app/comments/CommentStore.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUndoGroup>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Each test gets a fresh temporary folder for its documents, with the settings redirected before
// any window exists. open() goes through the shared WindowRegistry, so its windows outlive the
// test body and TearDown has to delete them.
class DocumentActions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        // An alert raised through this hook returns at once, so a test run never waits for
        // somebody to dismiss it.
        setAlertPrompt([](QWidget*, const QString&, const QString&) {});
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        if (!w) return nullptr;
        w->show();
        w->activateWindow();
        // Qt matches window shortcuts against the active window, so a key sent before activation
        // could go unheard. EXPECT is used because a fatal ASSERT cannot appear in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    // Opened without QIODevice::Text, so line ends are not translated and the result can be
    // compared byte for byte with the text a test wrote. A file that cannot be opened reads as an
    // empty string.
    static std::string read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(DocumentActions, CtrlPeriodCopiesTheCommentsOnlyWhileThereAreSome) {
    DocWindow* window = open(test::writeFile(dir, "notes.md", test::kPlainDoc));
    ASSERT_TRUE(window);
    DocumentView* view = window->content()->documentView();
    // The clipboard outlives a single key press, so a known value is put there first: if it is
    // still there afterwards, the shortcut copied nothing, not even an empty text.
    QGuiApplication::clipboard()->setText("sentinel");
    QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sentinel") << "no comments, no copy";

    view->commentStore()->addComment(QPointF(10, 10), PointAnchorPolicy::nearestCard);
    view->commentStore()->setText("Check the end", view->commentStore()->comments().front().id);
    // The new comment's editor is open; Done closes it, as a user would before copying.
    if (QWidget* popup = QApplication::activePopupWidget())
        for (QPushButton* button : popup->findChildren<QPushButton*>())
            if (button->text() == "Done") button->click();
    // An open popup takes keyboard input in Qt, so the shortcut is sent only once none is active.
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier);
    QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("notes.md")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("(#1 by ")) << copied.toStdString() << ": names the comment's author";
    EXPECT_TRUE(copied.endsWith(") :: Check the end\n")) << copied.toStdString() << ": ends its last line";
}

TEST_F(DocumentActions, ResetCanvasPositionIsOneStepThatOneUndoRestores) {
    QSettings().setValue(kCanvasEditSetting, true);
    // Two kinds of stored place: a pos comment ahead of the heading and a card line in the fence
    // after the diagram. The reset has to remove both.
    const std::string text =
        "<!-- tarlo: pos x=10 y=20 -->\n# Plan\n\n```mermaid\nflowchart LR\n  a --> b\n```\n"
        "```tarlo\ncard x=100 y=50\n```\n";
    QString path = test::writeFile(dir, "plan.tarlo.md", text);
    DocWindow* window = open(path);
    ASSERT_TRUE(window);
    MenuModel* menus = window->findChild<MenuModel*>();
    // refresh() comes before each look at isEnabled(), so that the answer reflects the document as
    // it is now.
    menus->refresh();
    ASSERT_TRUE(menus->action("Reset Canvas Position")->isEnabled());
    menus->action("Reset Canvas Position")->trigger();
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return read(path).find("pos x=") == std::string::npos; }, 5000))
        << read(path);
    // Checked without another wait: once the pos comment has left the file, the card line must
    // have gone in the same write.
    EXPECT_EQ(read(path).find("card x="), std::string::npos) << read(path);
    EXPECT_EQ(window->undoGroup()->undoText(), "Reset Canvas Position");
    menus->refresh();
    EXPECT_FALSE(menus->action("Reset Canvas Position")->isEnabled()) << "nothing left to reset";

    menus->action("Undo")->trigger();
    // Comparing the whole file shows that undo brings back both places and the fence around the
    // card line exactly as written.
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return read(path) == text; }, 5000)) << read(path);
}

// A moved node and a placed image are no card places: the reset is not offered for them. A card
// dragged on the canvas makes it offered; it then takes out that card's line alone.
TEST_F(DocumentActions, ResetCanvasPositionIsOfferedOnlyForWhatItRemoves) {
    QSettings().setValue(kCanvasEditSetting, true);
    const std::string text = "# Plan\n\n![logo](logo.png)\n\n```mermaid\nflowchart LR\n"
                             "  a --> b\n```\n```tarlo\npos a x=5 y=5\n```\n";
    QString path = test::writeFile(dir, "plan.tarlo.md", text);
    DocWindow* window = open(path);
    ASSERT_TRUE(window);
    MenuModel* menus = window->findChild<MenuModel*>();
    QAction* reset = menus->action("Reset Canvas Position");
    // Refreshes on each call, so it can be handed to waitUntil and sees a new state at every poll.
    auto offered = [&] {
        menus->refresh();
        return reset->isEnabled();
    };
    EXPECT_FALSE(offered()) << "nothing the reset would remove";

    DocumentView* view = window->content()->documentView();
    ASSERT_TRUE(view->canvasView());
    DiagramCard* card = nullptr;
    // dynamic_cast gives null for a card of another kind, so the loop stops at the first diagram
    // among the first three cards.
    for (int i = 0; i < 3 && !card; ++i) card = dynamic_cast<DiagramCard*>(view->documentCanvas()->card(i));
    ASSERT_TRUE(card);
    QWidget* viewport = view->canvasView()->viewport();
    // The point goes from card to scene to viewport coordinates, because the drag is sent to the
    // viewport widget.
    QPointF from = view->canvasView()->mapFromScene(card->mapToScene(QPointF(6, 6))); // the card's rim
    test::drag(viewport, {from, from + QPointF(20, 10), from + QPointF(60, 40)});
    // The starting text has no "card x=", so finding it proves that the drag was stored.
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return read(path).find("card x=") != std::string::npos; }, 5000));
    // Kept before the reset, since undo must return to this state and not to the starting text.
    std::string moved = read(path);
    EXPECT_TRUE(::tarlo::testing::waitUntil(offered, 5000));

    reset->trigger();
    // Equality with the starting text also shows that the node's own "pos a x=5 y=5" line
    // survives.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return read(path) == text; }, 5000)) << read(path);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !offered(); }, 5000));
    menus->action("Undo")->trigger();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return read(path) == moved; }, 5000)) << read(path);
}

} // namespace
} // namespace tarlo
