// Tables edited through a real document window: cell edits, clears, checkbox batches, the cell
// menu, the ghost row and the resize handles write exactly the expected bytes, one undo step each.
#include "ShellTestSupport.h"

#include "../canvas/CanvasTestSupport.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/document/DocumentBuffer.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarlo {
namespace {

// Drives a table in a shown document window with synthetic mouse, wheel and key events, then
// judges the outcome by the bytes of the file on disk and by the undo stack. A test writes its
// document into a temporary folder, opens it, waits for the table view and aims at points mapped
// from table coordinates to viewport pixels. Writes land some time after the gesture, so expected
// contents are polled for, while "nothing was written" is checked only after pending events have
// run. After a write or an undo the table view is fetched anew before it is used again.
class TableEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running. The settings are redirected
        // before any window exists, so nothing a window reads or stores comes from the user's own
        // settings.
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt(
            [this](QWidget*, const QString& title, const QString& text) { alerts << title + ": " + text; });
    }
    // Runs before the fixture's members are destroyed, so the windows go while the folder holding
    // their documents still exists.
    void TearDown() override { test::deleteTopLevelWindows(); }
    // Opened in binary mode so that line ends are compared as they are on disk. A file that cannot
    // be opened yields an empty string, which simply fails the comparison with an expected text.
    static std::string bytes(const QString& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->show();
        // The focus checks in the tests need an active window. The single round of events that
        // follows does not promise a loaded document; waitForTable does that waiting.
        QApplication::setActiveWindow(w);
        QCoreApplication::processEvents();
        return w;
    }
    // Returns the table with the lowest card index among the first 200, or null while there is no
    // canvas or no table yet. A null card or one of another kind fails the cast and is passed
    // over.
    static MarkdownTableInteractionView* tableOf(DocWindow* w) {
        DocumentCanvas* canvas = w->content()->documentView()->documentCanvas();
        if (!canvas) return nullptr;
        for (int i = 0; i < 200; ++i)
            if (auto* d = dynamic_cast<DiagramCard*>(canvas->card(i)); d && d->tableView())
                return d->tableView();
        return nullptr;
    }
    static MarkdownTableInteractionView* waitForTable(DocWindow* w) {
        MarkdownTableInteractionView* t = nullptr;
        // The predicate stores each poll's result in t, so the wait's own result can be dropped:
        // null after it means that time ran out.
        test::waitFor([&] { return (t = tableOf(w)) != nullptr; });
        return t;
    }
    static QGraphicsView* viewOf(MarkdownTableInteractionView* t) { return t->scene()->views().front(); }
    // Goes from table to scene to viewport, rounded to whole pixels. The result holds for the
    // camera of this moment, so a point must be computed again after the camera moves.
    static QPoint at(MarkdownTableInteractionView* t, QPointF local) {
        return viewOf(t)->mapFromScene(t->mapToScene(local));
    }
    // Rows and columns count from 0, and row 0 is the first row below the header. The cell's
    // rectangle is dereferenced unchecked, so the cell must be one the table currently shows.
    static QPoint cellPoint(MarkdownTableInteractionView* t, int64_t row, int64_t column) {
        return at(t, t->cellRect({row, column})->center() + QPointF(10, 0));
    }
    static void key(MarkdownTableInteractionView* t, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(viewOf(t)->viewport(), k, mods);
    }
    QUndoStack* undo(DocWindow* w) { return w->content()->documentView()->undoStack(); }
    // Once what the gesture posted has run, no write is queued or running: the file stays as
    // it is.
    static bool noWriteComing(DocWindow* w) {
        // Without these two calls a write that the gesture has only posted would not be counted
        // yet, and the answer would come too early.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return !w->content()->documentView()->buffer()->writesPending();
    }
    QTemporaryDir dir;
    QStringList alerts;
};

TEST_F(TableEditing, ACellEditedInPlaceWritesOnlyItsCellAsOneUndoStep) {
    const std::string original = "# T\n\n| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n";
    QString path = test::writeFile(dir, "t.tarlo.md", original);
    DocWindow* w = open(path);
    MarkdownTableInteractionView* t = waitForTable(w);
    ASSERT_TRUE(t);
    QTest::mouseDClick(viewOf(t)->viewport(), Qt::LeftButton, {}, cellPoint(t, 0, 1));
    ASSERT_TRUE(
        test::waitFor([&] { return t->editor() && t->editor()->isVisible() && t->editor()->hasFocus(); }));
    EXPECT_EQ(t->editor()->text(), "2");
    // Selects the old "2", so that the typed text replaces it instead of joining it.
    QTest::keyClick(t->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(t->editor(), "42");
    // Through the view, as the keyboard's keys arrive: Return ends the edit.
    key(t, Qt::Key_Return);
    EXPECT_FALSE(t->editor()->isVisible()) << "the editor closes on Return";
    const std::string edited = "# T\n\n| a | b | c |\n|---|---|---|\n| 1 | 42 | 3 |\n";
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == edited; })) << bytes(path);
    ASSERT_EQ(undo(w)->count(), 1);
    EXPECT_EQ(undo(w)->text(0), "Edit Table Cell");
    undo(w)->undo();
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == original; })) << bytes(path);
    // The file holds the text a moment before the undo's save has finished.
    ASSERT_TRUE(test::waitFor([&] { return noWriteComing(w); }));

    // Escape writes nothing.
    t = waitForTable(w);
    // The table is the one fetched after the undo, and the wait below again makes sure that the
    // editor has the keyboard before letters are sent to it.
    QTest::mouseDClick(viewOf(t)->viewport(), Qt::LeftButton, {}, cellPoint(t, 0, 1));
    ASSERT_TRUE(test::waitFor([&] { return t->editor() && t->editor()->hasFocus(); }));
    QTest::keyClicks(t->editor(), "gone");
    QTest::keyClick(t->editor(), Qt::Key_Escape);
    EXPECT_TRUE(noWriteComing(w));
    EXPECT_EQ(bytes(path), original);
    // The index is checked, not the count: the undone edit stays on the stack for redo, and a new
    // step would replace it, so the count would be 1 either way. The index would rise to 1.
    EXPECT_EQ(undo(w)->index(), 0);
}

TEST_F(TableEditing, ShiftDownExtendsBackspaceClearsFilledCellsAndTheWheelPans) {
    const std::string original = "| a | b |\n|---|---|\n| 1 | x |\n|  | y |\n| 3 | z |\n| 4 | w |\n";
    QString path = test::writeFile(dir, "s.tarlo.md", original);
    DocWindow* w = open(path);
    MarkdownTableInteractionView* t = waitForTable(w);
    ASSERT_TRUE(t);
    QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, cellPoint(t, 0, 0));
    ASSERT_TRUE(t->hasFocus());
    // Two steps down from row 0 keep the anchor there and move the active cell to row 2, taking in
    // the blank cell of row 1 on the way.
    key(t, Qt::Key_Down, Qt::ShiftModifier);
    key(t, Qt::Key_Down, Qt::ShiftModifier);
    MarkdownTableSelection s = t->selection();
    EXPECT_EQ(s.cells, (std::set<TableCellTarget>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(s.anchorCell, (TableCellTarget{0, 0}));
    EXPECT_EQ(s.activeCell, (TableCellTarget{2, 0}));
    key(t, Qt::Key_Backspace);
    // Only rows 0 and 2 change. Row 1 was blank already and keeps its bytes, and the clears
    // together make one undo step.
    const std::string cleared = "| a | b |\n|---|---|\n|  | x |\n|  | y |\n|  | z |\n| 4 | w |\n";
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == cleared; })) << bytes(path);
    EXPECT_EQ(undo(w)->count(), 1);
    EXPECT_EQ(undo(w)->text(0), "Edit Table Cells");

    auto* canvas = qobject_cast<InfiniteCanvas*>(viewOf(t));
    ASSERT_TRUE(canvas);
    QPointF before = canvas->camera().offset();
    // The pointer is over a body cell, so the camera moves only if the table lets the wheel
    // through to the canvas.
    test::wheel(canvas->viewport(), QPoint(0, 40), QPoint(0, 120), Qt::NoModifier, cellPoint(t, 3, 1));
    EXPECT_NE(canvas->camera().offset(), before);
}

TEST_F(TableEditing, ABurstOfCheckboxClicksLeavesAsOneWrite) {
    const std::string original = "| [ ] a | [ ] b | [ ] c |\n|---|---|---|\n| [ ] d | e | f |\n";
    QString path = test::writeFile(dir, "c.tarlo.md", original);
    DocWindow* w = open(path);
    MarkdownTableInteractionView* t = waitForTable(w);
    ASSERT_TRUE(t);
    // The header row is not a body row: its marks are names, so the body carries the boxes.
    ASSERT_EQ(t->checkboxFrames().size(), 1u);
    QPoint box = at(t, t->checkboxFrames().begin()->second.center());
    // Two clicks within the pause withdraw the wish. The pause is long, so that both clicks fall
    // inside it however busy the machine; its end is brought forward.
    t->setFlushMilliseconds(60000);
    QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(t->checkboxState({0, 0}), true);
    QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, box, 20);
    // The box went on and off again, so the batch equals what the file already says: no write and
    // no undo step may come of it.
    t->flushCheckboxChanges();
    EXPECT_TRUE(noWriteComing(w)) << "the next test shows a batch lands";
    EXPECT_EQ(bytes(path), original);
    EXPECT_EQ(t->checkboxState({0, 0}), false);
    EXPECT_EQ(undo(w)->count(), 0);
}

TEST_F(TableEditing, ThreeBoxesFiftyMillisecondsApartWriteOnceAndStayChecked) {
    const std::string original = "| t | u | v |\n|---|---|---|\n| [ ] a | [ ] b | [ ] c |\n";
    QString path = test::writeFile(dir, "b.tarlo.md", original);
    DocWindow* w = open(path);
    MarkdownTableInteractionView* t = waitForTable(w);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->checkboxFrames().size(), 3u);
    std::vector<QPoint> boxes;
    // All points are taken before the first click, so no click can influence where the next one
    // lands.
    for (const auto& [target, frame] : t->checkboxFrames()) boxes.push_back(at(t, frame.center()));
    int writes = 0;
    // The pause is long, so that every click falls inside it however busy the machine.
    t->setFlushMilliseconds(60000);
    for (QPoint p : boxes) {
        QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, p);
        // The wait runs the event loop, giving a batch that leaves too early the chance to reach
        // the file. The counter counts the clicks after which the file differed, not the writes
        // themselves.
        QTest::qWait(50);
        if (bytes(path) != original) ++writes;
    }
    EXPECT_EQ(writes, 0) << "the batch left before the last click";
    t->setFlushMilliseconds(MarkdownTableInteractionView::flushMilliseconds); // the pause starts again
    const std::string checked = "| t | u | v |\n|---|---|---|\n| [x] a | [x] b | [x] c |\n";
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == checked; })) << bytes(path);
    EXPECT_EQ(undo(w)->count(), 1);
    t = waitForTable(w);
    for (int64_t c = 0; c < 3; ++c) EXPECT_EQ(t->checkboxState({0, c}), true) << c;
}

// Everything but one line of after is before.
bool addsOneLine(const std::string& before, const std::string& after, const std::string& line) {
    // Cuts the first occurrence of the line with its newline and compares the rest. With before
    // "a\nb\n", after "a\nx\nb\n" and line "x", the match is at 2, and "a\n" plus "b\n" gives
    // before again. Where the line stands is left open, so callers that care check its neighbours
    // too.
    size_t at = after.find(line + "\n");
    return at != std::string::npos && after.substr(0, at) + after.substr(at + line.size() + 1) == before;
}

TEST_F(TableEditing, MenuGhostRowAndHandlesWriteTheirDirectivesAndRows) {
    QSettings().setValue(kCanvasEditSetting, true);
    const std::string original =
        "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n| 7 | 8 | 9 |\n"
        "| 10 | 11 | 12 |\n| 13 | 14 | 15 |\n\n```tarlo\ntablewidths 100 100 100\n```\n";
    QString path = test::writeFile(dir, "m.tarlo.md", original);
    DocWindow* w = open(path);
    MarkdownTableInteractionView* t = waitForTable(w);
    ASSERT_TRUE(t);
    auto written = [&](const std::string& expected) {
        return test::waitFor([&] { return bytes(path) == expected; });
    };
    // Brings the file back to the original between steps, so each expectation can be written
    // against the same text. An assertion that fails in here leaves only this lambda, not the
    // test.
    auto restore = [&] {
        undo(w)->undo();
        ASSERT_TRUE(written(original)) << bytes(path);
        // The file holds the text a moment before the save has finished: the checks below look
        // for writes of their own.
        ASSERT_TRUE(test::waitFor([&] { return noWriteComing(w); }));
        t = waitForTable(w);
    };
    auto trigger = [](QMenu* menu, const QString& title) {
        // The comma operator triggers the action and then returns true; false means that no entry
        // has that title.
        for (QAction* a : menu->actions())
            if (a->text() == title) return a->trigger(), true;
        return false;
    };

    {
        // The menu is never shown: its actions are triggered directly, so no popup loop blocks the
        // test. The empty titles below are separators.
        std::unique_ptr<QMenu> menu(t->makeContextMenu({0, 1}));
        QStringList titles;
        for (QAction* a : menu->actions()) titles << a->text();
        EXPECT_EQ(titles, (QStringList{"Cell Color", "", "Insert Above", "Insert Below", "", "Delete Row"}));
        QMenu* colors = menu->actions().front()->menu();
        ASSERT_TRUE(colors);
        EXPECT_TRUE(colors->actions().front()->isChecked()); // Automatic
        ASSERT_TRUE(trigger(colors, "Blue"));
    }
    // The menu was made for row 0, column 1 counted from 0, and the directive counts from 1, hence
    // "@1,2".
    ASSERT_TRUE(test::waitFor([&] { return addsOneLine(original, bytes(path), "cellstyle @1,2: blue"); }))
        << bytes(path);
    EXPECT_EQ(undo(w)->count(), 1);
    restore();

    {
        std::unique_ptr<QMenu> menu(t->makeContextMenu({4, 0}));
        ASSERT_TRUE(trigger(menu.get(), "Insert Below"));
    }
    ASSERT_TRUE(test::waitFor([&] {
        std::string b = bytes(path);
        return addsOneLine(original, b, "|  |  |  |") &&
               b.find("| 13 | 14 | 15 |\n|  |  |  |\n") != std::string::npos;
    })) << bytes(path);
    restore();

    // The ghost row: a click in its second column, "x", Return.
    QGraphicsView* view = viewOf(t);
    QRectF ghost = t->ghostRowRect();
    ASSERT_FALSE(ghost.isEmpty());
    QRectF second = t->headerCellRect(1);
    // The column comes from the header cell's x and the row from the ghost row's y.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      at(t, QPointF(second.center().x(), ghost.center().y())));
    ASSERT_TRUE(test::waitFor([&] { return t->editor() && t->editor()->hasFocus(); }));
    QTest::keyClicks(t->editor(), "x");
    QTest::keyClick(t->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        std::string b = bytes(path);
        return addsOneLine(original, b, "|  | x |  |") &&
               b.find("| 13 | 14 | 15 |\n|  | x |  |\n") != std::string::npos;
    })) << bytes(path);
    restore();

    // The handles, at camera scale 1 so that 30 points are 30 units.
    auto* canvas = qobject_cast<InfiniteCanvas*>(view);
    ASSERT_TRUE(canvas);
    canvas->camera().apply(CanvasCamera{1, QPointF(10, 10)});
    QCoreApplication::processEvents();
    // Captures t by reference, so after each restore it maps through the table fetched there. The
    // midpoint gives the drag a move before its end.
    auto dragBy = [&](QPointF from, double dx) {
        QPoint start = at(t, from);
        test::drag(view->viewport(),
                   {QPointF(start), QPointF(start) + QPointF(dx / 2, 0), QPointF(start) + QPointF(dx, 0)});
    };
    dragBy(t->columnHandleRect(0).center(), 30);
    std::string widened = original;
    // 23 is the length of the replaced text, 11 letters and three times " 100". Only the dragged
    // column grows, from 100 to 130.
    widened.replace(widened.find("tablewidths 100 100 100"), 23, "tablewidths 130 100 100");
    ASSERT_TRUE(written(widened)) << bytes(path);
    restore();
    // The columns add up to 300, so pulling in 250 would leave about 17 for each. The expected 48
    // shows that a least width holds all three.
    dragBy(t->cornerHandleRect().center(), -250);
    std::string narrowed = original;
    narrowed.replace(narrowed.find("tablewidths 100 100 100"), 23, "tablewidths 48 48 48");
    ASSERT_TRUE(written(narrowed)) << bytes(path);
    restore();

    // A vertical drag ends on its start widths and writes nothing.
    QPoint start = at(t, t->columnHandleRect(1).center());
    test::drag(view->viewport(), {QPointF(start), QPointF(start) + QPointF(0, 12)});
    EXPECT_TRUE(noWriteComing(w));
    EXPECT_EQ(bytes(path), original);
}

TEST_F(TableEditing, HeaderMenusSortFilterAndHideWhileTheSelectionStays) {
    const std::string original =
        "| Item | Qty |\n|---|---|\n| a | 10 |\n| b | 9 |\n| c |  |\n| d | $1,200 |\n\n"
        "Between.\n\n| k |\n|---|\n| z |\n";
    QString path = test::writeFile(dir, "h.tarlo.md", original);
    DocWindow* w = open(path);
    MarkdownTableInteractionView* first = waitForTable(w);
    ASSERT_TRUE(first);
    DocumentCanvas* canvas = w->content()->documentView()->documentCanvas();
    std::vector<MarkdownTableInteractionView*> tables;
    for (int i = 0; i < 100; ++i)
        if (auto* d = dynamic_cast<DiagramCard*>(canvas->card(i)); d && d->tableView())
            tables.push_back(d->tableView());
    // Both tables are needed: the first for the menus, the second for the selection check at the
    // end.
    ASSERT_EQ(tables.size(), 2u);
    MarkdownTableInteractionView* t = tables[0];
    QGraphicsView* view = viewOf(t);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellPoint(t, 1, 0));
    EXPECT_EQ(t->selection().cells, (std::set<TableCellTarget>{{1, 0}}));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(t, t->headerCellRect(1).center()));
    ASSERT_TRUE(t->headerMenu());
    auto button = [&](QWidget* menu, const QString& text) -> QAbstractButton* {
        for (auto* b : menu->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    };
    ASSERT_TRUE(button(t->headerMenu(), "Sort \u2193"));
    button(t->headerMenu(), "Sort \u2193")->click();
    // Lists a column's cells in displayed order. The geometry's rows hold row numbers of the
    // source, which index the original values: going down, rows 2, 3, 0, 1 give "", "$1,200",
    // "10", "9". Sorted as text, "9" would stand before "10".
    auto column = [&](int64_t c) {
        std::vector<std::string> v;
        const char* qty[] = {"10", "9", "", "$1,200"};
        for (int64_t r : t->geometry().rows) v.push_back(c == 1 ? qty[r] : std::string(1, char('a' + r)));
        return v;
    };
    // Blank cells have no number: they come first going down.
    EXPECT_EQ(column(1), (std::vector<std::string>{"", "$1,200", "10", "9"}));
    EXPECT_EQ(t->viewState().query.sortColumn, 1u);
    // The selected cell is still {1, 0} although that row is now displayed last: selections name
    // source rows, not places on screen.
    EXPECT_EQ(t->selection().cells, (std::set<TableCellTarget>{{1, 0}})) << "the sort keeps the selection";

    // Lets anything the click deferred run first, so a menu that closes late is noticed.
    QTest::qWait(10);
    ASSERT_TRUE(t->headerMenu()) << "sorting leaves the menu open";
    button(t->headerMenu(), "None")->click();
    EXPECT_TRUE(t->geometry().rows.empty());
    // With every row filtered out, the selected cell is no longer shown and drops out of the
    // selection.
    EXPECT_TRUE(t->selection().cells.empty());
    QTest::qWait(10);
    button(t->headerMenu(), "All")->click();
    EXPECT_EQ(t->geometry().rows.size(), 4u);

    QTest::qWait(10);
    QAbstractButton* hide = button(t->headerMenu(), "Hide column");
    ASSERT_TRUE(hide && hide->isEnabled());
    hide->click();
    EXPECT_EQ(t->geometry().visibleColumns, (std::vector<int64_t>{0}));
    QTest::qWait(10);
    EXPECT_FALSE(t->headerMenu()) << "hiding closes the menu";
    t->openHeaderMenu(0);
    ASSERT_TRUE(t->headerMenu());
    ASSERT_TRUE(button(t->headerMenu(), "Hide column"));
    // Item is the last visible column, and the last one cannot be hidden.
    EXPECT_FALSE(button(t->headerMenu(), "Hide column")->isEnabled());
    t->headerMenu()->close();

    // The restore button brings the column back.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(t, t->restoreButtonRect().center()));
    ASSERT_TRUE(t->hiddenColumnsMenu());
    ASSERT_TRUE(button(t->hiddenColumnsMenu(), "Qty"));
    button(t->hiddenColumnsMenu(), "Qty")->click();
    EXPECT_EQ(t->geometry().visibleColumns, (std::vector<int64_t>{0, 1}));

    // Selecting in the second table clears the first's.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellPoint(t, 0, 0));
    ASSERT_FALSE(t->selection().cells.empty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellPoint(tables[1], 0, 0));
    EXPECT_EQ(tables[1]->selection().cells, (std::set<TableCellTarget>{{0, 0}}));
    EXPECT_TRUE(t->selection().cells.empty());
    EXPECT_EQ(bytes(path), original) << "view changes write nothing";
}

} // namespace
} // namespace tarlo
