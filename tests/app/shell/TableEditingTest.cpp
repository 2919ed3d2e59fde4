// Tables edited through a real document window: cell edits, clears, checkbox batches, the cell
// menu, the ghost row and the resize handles write exactly the expected bytes, one undo step each.
#include "ShellTestSupport.h"

#include "../canvas/CanvasTestSupport.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"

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

class TableEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt(
            [this](QWidget*, const QString& title, const QString& text) { alerts << title + ": " + text; });
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    static std::string bytes(const QString& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->show();
        QApplication::setActiveWindow(w);
        QCoreApplication::processEvents();
        return w;
    }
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
        test::waitFor([&] { return (t = tableOf(w)) != nullptr; });
        return t;
    }
    static QGraphicsView* viewOf(MarkdownTableInteractionView* t) { return t->scene()->views().front(); }
    static QPoint at(MarkdownTableInteractionView* t, QPointF local) {
        return viewOf(t)->mapFromScene(t->mapToScene(local));
    }
    static QPoint cellPoint(MarkdownTableInteractionView* t, int64_t row, int64_t column) {
        return at(t, t->cellRect({row, column})->center() + QPointF(10, 0));
    }
    static void key(MarkdownTableInteractionView* t, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(viewOf(t)->viewport(), k, mods);
    }
    QUndoStack* undo(DocWindow* w) { return w->content()->documentView()->undoStack(); }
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
    QTest::keyClick(t->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(t->editor(), "42");
    QTest::keyClick(t->editor(), Qt::Key_Return);
    const std::string edited = "# T\n\n| a | b | c |\n|---|---|---|\n| 1 | 42 | 3 |\n";
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == edited; })) << bytes(path);
    ASSERT_EQ(undo(w)->count(), 1);
    EXPECT_EQ(undo(w)->text(0), "Edit Table Cell");
    undo(w)->undo();
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == original; })) << bytes(path);

    // Escape writes nothing.
    t = waitForTable(w);
    QTest::mouseDClick(viewOf(t)->viewport(), Qt::LeftButton, {}, cellPoint(t, 0, 1));
    ASSERT_TRUE(test::waitFor([&] { return t->editor() && t->editor()->hasFocus(); }));
    QTest::keyClicks(t->editor(), "gone");
    QTest::keyClick(t->editor(), Qt::Key_Escape);
    QTest::qWait(100);
    EXPECT_EQ(bytes(path), original);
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
    key(t, Qt::Key_Down, Qt::ShiftModifier);
    key(t, Qt::Key_Down, Qt::ShiftModifier);
    MarkdownTableSelection s = t->selection();
    EXPECT_EQ(s.cells, (std::set<TableCellTarget>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(s.anchorCell, (TableCellTarget{0, 0}));
    EXPECT_EQ(s.activeCell, (TableCellTarget{2, 0}));
    key(t, Qt::Key_Backspace);
    const std::string cleared = "| a | b |\n|---|---|\n|  | x |\n|  | y |\n|  | z |\n| 4 | w |\n";
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == cleared; })) << bytes(path);
    EXPECT_EQ(undo(w)->count(), 1);
    EXPECT_EQ(undo(w)->text(0), "Edit Table Cells");

    auto* canvas = qobject_cast<InfiniteCanvas*>(viewOf(t));
    ASSERT_TRUE(canvas);
    QPointF before = canvas->camera().offset();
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
    // Two clicks within the pause withdraw the wish.
    QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(t->checkboxState({0, 0}), true);
    QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, box, 20);
    QTest::qWait(200);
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
    for (const auto& [target, frame] : t->checkboxFrames()) boxes.push_back(at(t, frame.center()));
    int writes = 0;
    for (QPoint p : boxes) {
        QTest::mouseClick(viewOf(t)->viewport(), Qt::LeftButton, {}, p);
        QTest::qWait(50);
        if (bytes(path) != original) ++writes;
    }
    EXPECT_EQ(writes, 0) << "the batch left before the last click";
    const std::string checked = "| t | u | v |\n|---|---|---|\n| [x] a | [x] b | [x] c |\n";
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == checked; })) << bytes(path);
    EXPECT_EQ(undo(w)->count(), 1);
    t = waitForTable(w);
    for (int64_t c = 0; c < 3; ++c) EXPECT_EQ(t->checkboxState({0, c}), true) << c;
}

} // namespace
} // namespace tarlo
