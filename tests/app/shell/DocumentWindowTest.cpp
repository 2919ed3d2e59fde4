// The document window end to end: what opens on the canvas or the column, the toolbar, comment
// mode, the canvas-edit setting reaching open windows, and a card dragged with the mouse.
#include "../../support/Waiting.h"
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/PresentationWindowController.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QUndoGroup>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Opens windows through the registry with settings kept in the test's folder. Tests that need
// focus or real mouse input show and activate the window themselves; the others read its state
// without showing it.
class DocumentWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
    }
    // The windows go before the confirm prompt is cleared, as some tests install a prompt that
    // refers to their own variables and it must not stay for the next test.
    void TearDown() override {
        test::deleteTopLevelWindows();
        setConfirmPrompt(nullptr);
    }
    // Null when the registry gives no window, so callers assert on the result before using it. The
    // window is neither shown nor waited for.
    DocumentView* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        return w ? w->content()->documentView() : nullptr;
    }
    // A file that cannot be opened reads as an empty string. A comparison with expected text then
    // fails, and a poll simply tries again.
    static std::string read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }
    QTemporaryDir dir;
    QStringList alerts;
};

// Lets the tests below poll with the helper's default deadline.
bool waitUntil(const std::function<bool()>& ready) {
    return ::tarlo::testing::waitUntil(ready);
}

// The cast is unchecked, so the view must sit in a DocWindow; those returned by open() do.
DocumentToolbar* toolbarOf(DocumentView* view) {
    return static_cast<DocWindow*>(view->window())->toolbar();
}

TEST_F(DocumentWindow, OpensOnTheCanvasOrTheColumnOrSaysItCouldNotRead) {
    // The first two rows hold the same text and differ in the file name alone. "Plan.tarlo.md"
    // gets the canvas while "Report.TARLO.MD" gets the column, so the suffix is matched with its
    // case. The third row has bytes that are not valid UTF-8.
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        DocumentView::Content content;
        bool viewModeButton;
    } cases[] = {
        {"diagram document", "Plan.tarlo.md", test::kFlowDoc, DocumentView::Content::canvas, true},
        {"suffix in capitals", "Report.TARLO.MD", test::kFlowDoc, DocumentView::Content::column, false},
        {"not UTF-8", "bad.md", "# Bad \xff\xfe\n", DocumentView::Content::unreadable, false},
    };
    for (const Case& c : cases) {
        DocumentView* view = open(test::writeFile(dir, c.file, c.text));
        ASSERT_TRUE(view) << c.name;
        EXPECT_TRUE(view->started()) << c.name;
        EXPECT_EQ(view->content(), c.content) << c.name;
        // The button is labelled with the mode it would switch to, so its name depends on the
        // current one. Finding it under either name counts as having it.
        bool hasButton =
            toolbarOf(view)->action("View as document") || toolbarOf(view)->action("View as canvas");
        EXPECT_EQ(hasButton, c.viewModeButton) << c.name;
        MenuModel* menus = view->window()->findChild<MenuModel*>();
        // Brings the actions up to date with the window before their enabled and checked states
        // are read.
        menus->refresh();
        EXPECT_EQ(menus->action("Document Mode")->isEnabled(), c.viewModeButton) << c.name;
        EXPECT_EQ(menus->action("Canvas Mode")->isEnabled(), c.viewModeButton) << c.name;
        if (c.content == DocumentView::Content::column) {
            EXPECT_TRUE(menus->action("Document Mode")->isChecked()) << c.name;
        }
        if (c.content == DocumentView::Content::unreadable) {
            EXPECT_EQ(view->unreadableTitle(), "Couldn't read document");
            // The fallback "?" makes an absent load error fail the comparison, where an empty
            // fallback could match an empty label.
            EXPECT_EQ(view->unreadableText().toStdString(), view->loadError().value_or("?"));
            // Narrow enough to make a long message wrap. The label must then be at least as tall
            // as its text needs at that width, or the last lines would be cut off; the event loop
            // runs first so that the layout has taken the new size.
            view->window()->resize(420, 500);
            QApplication::processEvents();
            for (QLabel* label : view->findChildren<QLabel*>()) {
                if (label->text() != view->unreadableText()) continue;
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << "every line of the error shows";
            }
        }
    }
}

// A long document's cards are styled a turn after its blocks are placed, and the canvas shows
// once they are: neither turn holds the window for both, and nothing unstyled is drawn.
TEST_F(DocumentWindow, ALongDocumentShowsOnTheCanvasOnceItsFirstCardsAreStyled) {
    // Each round adds a paragraph and an image paragraph, so 2500 rounds make the 5000 blocks
    // counted below.
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += "Paragraph " + std::to_string(i) + ".\n\n![Figure](figure-" + std::to_string(i) + ".png)\n\n";
    DocumentView* view = open(test::writeFile(dir, "Long.tarlo.md", text));
    ASSERT_TRUE(view);
    // The content becomes the canvas some time after the window opens. The checks that follow run
    // at once, without another wait, because styling must already be finished at the moment the
    // canvas appears.
    ASSERT_TRUE(waitUntil([&] { return view->content() == DocumentView::Content::canvas; }));
    DocumentCanvas* canvas = view->documentCanvas();
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(canvas->stylingHeld());
    EXPECT_EQ(canvas->document().blocks.size(), 5000u);
    auto* first = dynamic_cast<ProseCard*>(canvas->liveCard(0));
    ASSERT_TRUE(first) << "the cards in view are made before the canvas shows";
    EXPECT_FALSE(first->stylingHeld());
    // Every block has a frame by now, so the extent of the whole document is known even though the
    // assertions on cards look at the first one.
    EXPECT_EQ(canvas->cardFrames().outer().size(), 5000u);

    // In the reading column likewise.
    DocumentView* reading = open(test::writeFile(dir, "Long.md", text));
    ASSERT_TRUE(reading);
    // Waits for styling and for all 5000 frames together, as the column may exist before either is
    // complete.
    ASSERT_TRUE(waitUntil([&] {
        DocumentColumn* column = reading->column();
        return column && !column->stylingHeld() && column->cardFrames().outer().size() == 5000u;
    }));
    // A widget with updates switched off paints nothing. Left off after the hold, the finished
    // column would stay blank.
    EXPECT_TRUE(reading->column()->updatesEnabled());
    auto* top = dynamic_cast<ProseCard*>(reading->column()->liveCard(0));
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->stylingHeld());
}

TEST_F(DocumentWindow, ToolbarItemsFollowTheCommentsAndTheAgentSetting) {
    // A value that names no known agent. The last toolbar item must then read "Open claude in a
    // terminal", the same fallback the table at the end of this test checks.
    QSettings().setValue(kTerminalAgentSetting, "xyz");
    DocumentView* view = open(test::writeFile(dir, "notes.md", test::kPlainDoc));
    ASSERT_TRUE(view);
    DocumentToolbar* bar = toolbarOf(view);
    // The whole list is compared, in order, so an item that is added, dropped or moved fails the
    // test.
    const std::vector<QString> without = {"Present full screen",
                                          "Hide hints & comments",
                                          "",
                                          "Add comment (C)",
                                          "Edit source side-by-side (Ctrl+])",
                                          "Open claude in a terminal"};
    EXPECT_EQ(bar->shownItems(), without);
    EXPECT_TRUE(bar->action("Present full screen")->isEnabled()) << "the document has a diagram";
    view->commentStore()->addComment(QPointF(10, 10), PointAnchorPolicy::nearestCard);
    std::vector<QString> with = without;
    // The two comment items belong after "Add comment (C)", which has index 3, and before the
    // source editor item, so they are inserted at index 4.
    with.insert(with.begin() + 4, {"Copy comments to clipboard (Ctrl+.)", "Clear all comments"});
    EXPECT_EQ(bar->shownItems(), with);
    struct Agent {
        const char* raw;
        const char* name;
    } agents[] = {{"clod", "claude"}, {"codex", "codex"}, {"shell", "Terminal"}, {"xyz", "claude"}};
    // Both unknown values, "clod" and "xyz", give "claude"; "codex" stays as it is and "shell" is
    // shown as "Terminal".
    for (const Agent& a : agents) EXPECT_EQ(terminalAgentName(a.raw), a.name) << a.raw;
}

TEST_F(DocumentWindow, ClearingCommentsAsksFirst) {
    DocumentView* view = open(test::writeFile(dir, "notes.md", test::kPlainDoc));
    ASSERT_TRUE(view);
    view->commentStore()->addComment(QPointF(10, 10), PointAnchorPolicy::nearestCard);
    view->commentStore()->addComment(QPointF(20, 20), PointAnchorPolicy::nearestCard);
    QStringList asked;
    bool answer = false;
    // The prompt captures the local variables by reference and reads answer at the time of the
    // call. Changing answer later in the test is enough to turn the same prompt from a refusal
    // into a consent.
    setConfirmPrompt([&](QWidget*, const QString& title, const QString&, const QString& button) {
        asked << title + " / " + button;
        return answer;
    });
    toolbarOf(view)->action("Clear all comments")->trigger();
    // Comparing the whole list shows that the user was asked exactly once, and that the button
    // carries the number of comments, here 2.
    EXPECT_EQ(asked, QStringList{"Clear all comments? / Clear 2 Comments"});
    EXPECT_EQ(view->commentStore()->comments().size(), 2u) << "cancelled";
    answer = true;
    toolbarOf(view)->action("Clear all comments")->trigger();
    EXPECT_TRUE(view->commentStore()->comments().empty());
}

TEST_F(DocumentWindow, CommentModeKeysAndPresentMode) {
    // Hints start hidden, so finding the setting true after the key steps shows that comment mode
    // turned them on.
    QSettings().setValue(kHintsVisibleSetting, false);
    DocumentView* view = open(test::writeFile(dir, "a.tarlo.md", test::kFlowDoc));
    ASSERT_TRUE(view);
    QWidget* window = view->window();
    window->show();
    window->activateWindow();
    // Keyboard focus depends on the window being active, so the canvas is given focus after this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    view->canvasView()->setFocus();
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The mode expected after the key. Each step starts from the state the one before left, so
        // the order matters: Ctrl+C, for example, is tried while the mode is on and must leave it
        // on.
        bool commentMode;
    } steps[] = {
        {"c enters", Qt::Key_C, Qt::NoModifier, true},
        {"Shift+C leaves", Qt::Key_C, Qt::ShiftModifier, false},
        {"Escape outside comment mode passes on", Qt::Key_Escape, Qt::NoModifier, false},
        {"c enters again", Qt::Key_C, Qt::NoModifier, true},
        {"Ctrl+C does not toggle", Qt::Key_C, Qt::ControlModifier, true},
        {"Escape leaves", Qt::Key_Escape, Qt::NoModifier, false},
    };
    for (const Step& s : steps) {
        QTest::keyClick(view->canvasView(), s.key, s.modifiers);
        EXPECT_EQ(view->commentMode(), s.commentMode) << s.name;
    }
    EXPECT_TRUE(SettingsWatch::flag(kHintsVisibleSetting, false)) << "entering comment mode shows hints";

    toolbarOf(view)->action("Present full screen")->trigger();
    EXPECT_TRUE(alerts.isEmpty());
    // The first diagram has index 0, so the value is compared with 0 and not tested for truth.
    EXPECT_EQ(view->presentingIndex(), 0);
    ASSERT_TRUE(view->presenter()->window());
    EXPECT_TRUE(view->presenter()->window()->isVisible());
    // The key goes to the canvas of the document window, not to the presenter's window. It must
    // end the presentation and close that window too.
    QTest::keyClick(view->canvasView(), Qt::Key_Escape);
    EXPECT_FALSE(view->presentingIndex());
    EXPECT_FALSE(view->presenter()->window());
}

// A diagram with a stored card position. The drag test finds "card x=100 y=50" by its exact text,
// so a change of wording or numbers here has to be made there as well.
const char* kPlaced = "# Plan\n\n```mermaid\nflowchart LR\n  a --> b\n```\n```tarlo\ncard x=100 y=50\n```\n";

TEST_F(DocumentWindow, CanvasEditReachesOpenWindowsAtOnce) {
    DocumentView* a = open(test::writeFile(dir, "a.tarlo.md", kPlaced));
    DocumentView* b = open(test::writeFile(dir, "sub/b.tarlo.md", kPlaced));
    // Two separate views are needed: with one shared window the test could not tell whether the
    // setting travels from one to the other.
    ASSERT_TRUE(a && b && a != b);
    // Puts the second window in the reading column, where cards have no free position. That is why
    // it ends up with everything but card placement while the first gets all capabilities.
    b->setDocumentView(true);
    MenuModel* menusA = a->window()->findChild<MenuModel*>();
    MenuModel* menusB = b->window()->findChild<MenuModel*>();
    menusB->refresh();
    EXPECT_FALSE(menusB->action("Reset Canvas Position")->isEnabled());
    EXPECT_EQ(b->capabilities(), CanvasEditCapabilities::textOnly());
    menusA->action("Enable Canvas Edit (Experimental)")->trigger();
    EXPECT_EQ(a->capabilities(), CanvasEditCapabilities::all());
    EXPECT_EQ(b->capabilities(), CanvasEditCapabilities::allButCardPlacement()) << "the column";
    // The second window's menu is not refreshed again before this check, so the change made in the
    // first window must have reached it by itself.
    EXPECT_TRUE(menusB->action("Reset Canvas Position")->isEnabled());
    EXPECT_TRUE(menusB->action("Enable Canvas Edit (Experimental)")->isChecked());
}

// A real window, canvas edit on, at scale 2: the mouse moves the card, the file changes in that
// one line, and undo gives the bytes back.
TEST_F(DocumentWindow, DraggingACardWithTheMouseRewritesItsLineAndUndoes) {
    QSettings().setValue(kCanvasEditSetting, true);
    // Adds a table with a placement line of its own at y=400. With two such lines in the file, the
    // comparisons also show that a drag rewrites the line of the card it moved and leaves the
    // other.
    const std::string text = std::string(kPlaced) + "\n| Name | Role |\n| --- | --- |\n| Ada | Lead |\n" +
                             "```tarlo\ncard x=100 y=400\n```\n";
    QString path = test::writeFile(dir, "plan.tarlo.md", text);
    DocumentView* view = open(path);
    ASSERT_TRUE(view && view->canvasView());
    QWidget* window = view->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    InfiniteCanvas* canvas = view->canvasView();
    // A known scale and origin, so that distances on the screen convert to document units by
    // simple division.
    canvas->camera().apply({2, {0, 0}});
    QCoreApplication::processEvents();
    // Maps a point inside a card through the scene to the viewport. It uses the card's position
    // and the camera at the time of the call, so it has to be called again after either changes.
    auto onScreen = [&](int block, QPointF inCard) {
        return canvas->mapFromScene(view->documentCanvas()->card(block)->mapToScene(inCard));
    };
    // Block 0 is the heading and block 1 the diagram. The check stops the test here if the
    // numbering changes, before it drags some other card.
    ASSERT_TRUE(dynamic_cast<DiagramCard*>(view->documentCanvas()->card(1)));

    QPointF from = onScreen(1, {30, 60});
    // The mouse travels 20 by 40 pixels in all. At scale 2 that is 10 by 20 units, so x goes from
    // 100 to 110 and y from 50 to 70.
    test::drag(canvas->viewport(), {from, from + QPointF(10, 20), from + QPointF(20, 40)});
    std::string expected = text;
    // The length 15 is that of "card x=100 y=50". The rest of the expected text stays equal to the
    // original, so a rewrite that touched anything else fails.
    expected.replace(expected.find("card x=100 y=50"), 15, "card x=110 y=70");
    ASSERT_TRUE(waitUntil([&] { return read(path) == expected; })) << read(path);

    // Sent to the window and not to the canvas, so undo has to work as a command of the window.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return read(path) == text; })) << read(path);

    // A table is moved by its edge only: pressed mid-table, it stays.
    canvas->camera().apply({1, {0, 0}});
    QCoreApplication::processEvents();
    // The table is searched for by kind instead of by a fixed number, and the assertion below
    // catches the -1 left when there is none.
    int tableBlock = -1;
    for (size_t i = 0; i < view->document()->blocks.size(); ++i)
        if (const Diagram* d = view->document()->blocks[i].diagram(); d && d->kind == DiagramKind::table)
            tableBlock = static_cast<int>(i);
    ASSERT_GE(tableBlock, 0);
    CanvasCard* table = view->documentCanvas()->card(tableBlock);
    ASSERT_TRUE(table);
    QPointF middle = onScreen(tableBlock, QPointF(table->size().width() / 2, table->size().height() / 2));
    test::drag(canvas->viewport(), {middle, middle + QPointF(10, 20), middle + QPointF(20, 40)});
    // No change is expected, so there is no condition to poll. The pause gives a mistaken write
    // time to reach the file before it is read.
    QTest::qWait(100);
    EXPECT_EQ(read(path), text);
    // Its edge does move it.
    QPointF edge = onScreen(tableBlock, {5, 5});
    // Five units in from the corner counts as the edge. At scale 1 the same 20 by 40 pixels are 20
    // by 40 units, which takes the table from 100, 400 to 120, 440.
    test::drag(canvas->viewport(), {edge, edge + QPointF(10, 20), edge + QPointF(20, 40)});
    std::string moved = text;
    moved.replace(moved.find("card x=100 y=400"), 16, "card x=120 y=440");
    EXPECT_TRUE(waitUntil([&] { return read(path) == moved; })) << read(path);
}

TEST_F(DocumentWindow, AnOpenDocumentWindowIsFoundByItsCanonicalPath) {
    QString plan = test::writeFile(dir, "Notes/plan.md", test::kPlainDoc);
    // The link sits in another folder and has another file name, so comparing names or paths as
    // text would not match the two. They agree once the link is resolved.
    ASSERT_TRUE(QFile::link(plan, dir.filePath("link.md")));
    auto* w = WindowRegistry::shared().openDoc(plan);
    // Shown because the lookup passes over hidden windows, as the end of this test checks.
    w->show();
    struct Case {
        const char* name;
        QString path;
        bool found;
    } cases[] = {
        {"dot-dot path", dir.filePath("Notes/../Notes/plan.md"), true},
        {"symbolic link", dir.filePath("link.md"), true},
        {"another document", dir.filePath("Notes/other.md"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowRegistry::shared().bringDocumentWindowToFront(c.path), c.found) << c.name;
    // Opening through the link must give back the very same window. Two windows on one file would
    // each hold a buffer of it.
    EXPECT_EQ(WindowRegistry::shared().openDoc(dir.filePath("link.md")), w) << "no second window";
    w->hide();
    EXPECT_FALSE(WindowRegistry::shared().bringDocumentWindowToFront(plan)) << "a hidden window is not found";
}

} // namespace
} // namespace tarlo
