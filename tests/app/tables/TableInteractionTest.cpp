// The table layer alone, in a scene: commits that must not land on moved text, the ghost row
// during an edit, checkbox batches that are refused or outlived by stale layouts, typed sorts
// from the header menu, columns lost while hidden, and the space bar.
#include "../../support/Waiting.h"
#include "../canvas/CanvasTestSupport.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/diagram/DiagramText.h"
#include "app/tables/TableInteractionView.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Parses the Markdown and lays out the first diagram that carries a table, with a default
// LayoutConfig, so the tests start from real cell positions. Without a table it records a failure
// and returns an empty one. ADD_FAILURE does not stop the test, so the caller still runs on with
// that empty table.
LaidOutTable laidTable(const std::string& markdown) {
    TarloDocument doc = Tarlo::parse(markdown);
    for (const Diagram& d : doc.diagrams())
        if (d.table) return *DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer()).table;
    ADD_FAILURE() << "no table in " << markdown;
    return {};
}

// One table item in a shown 900 by 600 view, with every edit and append it reports recorded.
// Members are destroyed in reverse order, so the view goes before the scene it looks at; keep the
// scene declared first.
struct Fixture {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    // Held as a plain pointer because addItem hands the item to the scene, which deletes it.
    // Nothing here may delete it as well.
    MarkdownTableInteractionView* t = new MarkdownTableInteractionView();
    std::vector<std::vector<TableCellEdit>> edits;
    std::vector<std::pair<int64_t, std::string>> appends;
    Fixture() {
        scene.addItem(t);
        view.resize(900, 600);
        view.show();
    }
    // Sets only the edit and append callbacks. Tests that need row deletion, links or their own
    // edit handler change the returned copy before giving it to setTable.
    TableEditActions actions() {
        TableEditActions a;
        // Each delivery becomes one entry, so edits.size() counts batches and not cells: two boxes
        // sent together make one entry with two edits.
        a.onCellEdit = [this](const std::vector<TableCellEdit>& e) { edits.push_back(e); };
        a.onRowAppend = [this](int64_t c, const std::string& v) { appends.emplace_back(c, v); };
        return a;
    }
    // Goes from the item's coordinates through the scene to viewport pixels, the space in which
    // mouse events are sent.
    QPoint at(QPointF local) { return view.mapFromScene(t->mapToScene(local)); }
    // The click goes to the viewport, since that is the widget on which a graphics view receives
    // its mouse events. It then reaches the table through the scene, as a user's click would.
    void click(QPointF local) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(local)); }
};

// Edits cell {0, 1}, row 0 and column 1, twice. It starts as "2"; after the reload the same
// position holds "9", so the first commit has to be dropped even though "2" still exists one row
// down. With the original table back, the same typing goes through.
TEST(TableInteraction, ACommitWritesOnlyWhileTheCellHoldsItsStartingText) {
    Fixture f;
    LaidOutTable before = laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n");
    f.t->setTable(before, f.actions());
    f.t->beginEditing({0, 1});
    ASSERT_TRUE(f.t->editor());
    f.t->editor()->setText(" 20 ");
    // A reload put another row where the edited one was.
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 0 | 9 |\n| 1 | 2 |\n| 3 | 4 |\n"), f.actions());
    f.t->commitEditing(false);
    EXPECT_TRUE(f.edits.empty());

    f.t->setTable(before, f.actions());
    f.t->beginEditing({0, 1});
    f.t->editor()->setText(" 20 ");
    f.t->commitEditing(false);
    ASSERT_EQ(f.edits.size(), 1u);
    EXPECT_EQ(f.edits[0], (std::vector<TableCellEdit>{{0, 1, " 20 "}})) << "the text exactly as typed";
}

// Leaves an edit of cell {0, 0} open and clicks into the ghost row, which must deliver "one"
// through onCellEdit before the ghost row's own editor opens.
TEST(TableInteraction, AGhostRowClickDuringACellEditCommitsThatEditFirst) {
    Fixture f;
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n"), f.actions());
    f.t->beginEditing({0, 0});
    f.t->editor()->setText("one");
    QRectF ghost = f.t->ghostRowRect();
    // The x comes from column b's header and the y from the ghost strip, which together hit the
    // ghost cell under b. That is why the append below names column 1.
    f.click(QPointF(f.t->headerCellRect(1).center().x(), ghost.center().y()));
    ASSERT_EQ(f.edits.size(), 1u);
    EXPECT_EQ(f.edits[0], (std::vector<TableCellEdit>{{0, 0, "one"}}));
    // A blank ghost edit appends nothing; a typed one appends once.
    f.t->editor()->setText("   ");
    f.t->commitEditing(false);
    EXPECT_TRUE(f.appends.empty());
    // Two units inside the right edge still counts as column 1, so the whole width of the ghost
    // cell takes the click, not just its middle.
    f.click(QPointF(f.t->headerCellRect(1).right() - 2, ghost.center().y()));
    f.t->editor()->setText("x");
    f.t->commitEditing(false);
    EXPECT_EQ(f.appends, (std::vector<std::pair<int64_t, std::string>>{{1, "x"}}));
    // Still the single edit from before: ghost row text travels through onRowAppend and never
    // shows up as a cell edit.
    EXPECT_EQ(f.edits.size(), 1u);
}

TEST(TableInteraction, HoverTintsEaseOutAndTheGhostRowSlidesAfterAnAppend) {
    Fixture f;
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n"), f.actions());
    // The window has to be on screen before mouse moves are sent and fades are timed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    auto hover = [&](QPointF local) {
        test::mouse(f.view.viewport(), QEvent::MouseMove, f.at(local), Qt::NoButton);
    };
    const TableCellTarget first{0, 0}, second{0, 1};
    QElapsedTimer fade;
    // Started before the move, so the measured time covers the whole fade. The check below allows
    // 20 ms of slack at the lower end, and the 3000 ms timeout leaves room for a slow machine at
    // the upper end.
    fade.start();
    hover(f.t->cellRect(first)->center());
    ASSERT_EQ(f.t->hoveredCell(), first);
    // Read straight after the event, before the event loop has run again. A tint that jumped to
    // full strength would already be 1 here.
    EXPECT_LT(f.t->hoverTint(first), 1) << "the tint eases in";
    QTRY_COMPARE_WITH_TIMEOUT(f.t->hoverTint(first), 1.0, 3000);
    EXPECT_GE(fade.elapsed(), MarkdownTableInteractionView::hoverFadeMs - 20);
    hover(f.t->cellRect(second)->center());
    EXPECT_GT(f.t->hoverTint(first), 0) << "the cell left behind fades out";
    QTRY_COMPARE_WITH_TIMEOUT(f.t->hoverTint(first), 0.0, 3000);
    EXPECT_EQ(f.t->hoverTint(second), 1.0);
    hover(f.t->ghostRowRect().center());
    EXPECT_LT(f.t->ghostHoverTint(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.t->ghostHoverTint(), 1.0, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(f.t->hoverTint(second), 0.0, 3000);

    // The appended row arrives: the ghost row starts where it was and slides one row down.
    QRectF before = f.t->ghostRowRect();
    QElapsedTimer slide;
    slide.start();
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n| x |  |\n"), f.actions());
    QRectF after = f.t->ghostRowRect();
    // Two rectangles are in play: ghostRowRect is the final place and moves by one row height at
    // once, while shownGhostRowRect is what is drawn and still sits at the old top. The slide ends
    // when the two are equal.
    EXPECT_DOUBLE_EQ(after.top() - before.top(), f.t->geometry().rowHeight);
    EXPECT_NEAR(f.t->shownGhostRowRect().top(), before.top(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.t->shownGhostRowRect(), after, 3000);
    EXPECT_GE(slide.elapsed(), MarkdownTableInteractionView::ghostSlideMs - 20);
    // A table that keeps its rows does not move the ghost row.
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n| y |  |\n"), f.actions());
    // The text changed from x to y but there are still two rows, so the drawn strip is at its
    // final place immediately, with no slide to wait for.
    EXPECT_EQ(f.t->shownGhostRowRect(), after);
}

// In a narrow first column the "+ Add row" label runs on into the next column whole, and the
// column line there stops above the ghost row instead of crossing the words.
TEST(TableInteraction, TheGhostRowLabelIsNeverCut) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Fixture f;
        const char* markdown = "| # | name |\n|---|---|\n| 1 | first |\n";
        f.t->setTable(laidTable(markdown), f.actions());
        f.t->setColorScheme(scheme);
        // The two assertions that follow guard the test's premise: the label must be wider than
        // the first column, or nothing could be cut, and must still fit the whole grid.
        const double firstWidth = f.t->geometry().columnWidths[0];
        ASSERT_LT(firstWidth + 4, ghostLabelRight()) << "the words are wider than the first column";
        ASSERT_TRUE(ghostLabelFits(f.t->gridSize().width()));
        TarloDocument doc = Tarlo::parse(markdown);
        LaidOutDiagram laid = DiagramLayout::layout(doc.diagrams()[0], LayoutConfig{}, CachingTextMeasurer());
        const Appearance& a = Appearance::of(scheme);
        // Two pixels per table unit, matching the painter's scale below. Table coordinates are
        // therefore doubled to find a pixel, and pixel positions halved to compare with the
        // geometry.
        QImage image(QSize(int(f.t->gridSize().width()) + 2, int(f.t->gridSize().height()) + 2) * 2,
                     QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        image.fill(a.windowBackground);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        TarloTheme theme;
        // The table is drawn first and the item's own painting goes over it in the same image, so
        // the pixels show both together.
        drawTableView(p, laid, KindEnv{theme, a, {}}, f.t->viewState());
        f.t->paint(&p, nullptr, nullptr);
        p.end();
        QRectF strip = f.t->ghostRowRect();
        // Samples the strip's background near its right end, 6 pixels in from the edge, as the
        // reference for what counts as ink.
        QColor back = image.pixelColor(int(strip.right() * 2) - 6, int(strip.center().y() * 2));
        // The rightmost ink of the label, in the middle band of the strip.
        int right = 0;
        // Skipping 8 pixels at the top, bottom and right keeps border lines from being taken for
        // ink. The absolute lightness difference serves dark text on light and light text on dark
        // alike. If no ink is found, right stays 0 and the checks below fail.
        for (int y = int(strip.top() * 2) + 8; y < int(strip.bottom() * 2) - 8; ++y)
            for (int x = 0; x < int(strip.right() * 2) - 8; ++x)
                if (std::abs(image.pixelColor(x, y).lightness() - back.lightness()) > 30)
                    right = std::max(right, x);
        EXPECT_GT(right / 2.0, firstWidth + 8) << "the label runs past the narrow column";
        EXPECT_NEAR(right / 2.0, ghostLabelRight(), 6) << "to the end of its last letter";
    }
}

// Ticks both boxes of one row in two rounds on the same fixture. In the refused round the callback
// leaves the table as it was; in the written round it sets a new layout that still shows empty
// boxes, and the ticks have to outlast it.
TEST(TableInteraction, CheckboxBatchesRefusedOrOutlivedByStaleLayouts) {
    Fixture f;
    LaidOutTable old = laidTable("| t | u | v |\n|---|---|---|\n| [ ] a | [ ] b | n |\n");
    // A layout that came after the send but still carries the old marks.
    LaidOutTable stale = laidTable("| t | u | v |\n|---|---|---|\n| [ ] a | [ ] b | m |\n");
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "written");
        TableEditActions a = f.actions();
        a.onCellEdit = [&](const std::vector<TableCellEdit>& e) {
            f.edits.push_back(e);
            // The new layout arrives from inside the edit callback, so setTable has to cope with
            // being called while a batch is being delivered.
            if (!refused) f.t->setTable(stale, a);
        };
        f.edits.clear();
        f.t->setTable(old, a);
        ASSERT_EQ(f.t->checkboxFrames().size(), 2u);
        // A pause far longer than the clicks take, however busy the machine.
        f.t->setFlushMilliseconds(60000);
        for (const auto& [target, frame] : f.t->checkboxFrames()) f.click(frame.center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.edits.empty()) << "nothing leaves before the pause";
        f.t->setFlushMilliseconds(MarkdownTableInteractionView::flushMilliseconds); // the pause starts again
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !f.edits.empty(); }, 10000))
            << "the batch leaves after it";
        ASSERT_EQ(f.edits.size(), 1u);
        // A toggle sends the cell's whole new text, "[ ] a" becoming "[x] a", and both clicks
        // leave in one batch.
        EXPECT_EQ(f.edits[0], (std::vector<TableCellEdit>{{0, 0, "[x] a"}, {0, 1, "[x] b"}}));
        if (refused) {
            EXPECT_EQ(f.t->checkboxState({0, 0}), false) << "a refused batch lets go at once";
            continue;
        }
        // The layout now set still says "[ ]" in both cells, so true can only come from the
        // toggles the table remembers.
        EXPECT_EQ(f.t->checkboxState({0, 0}), true);
        EXPECT_EQ(f.t->checkboxState({0, 1}), true);
    }
}

TEST(TableInteraction, HeaderMenuSortsNumbersWithoutAValueFirstGoingDown) {
    Fixture f;
    LaidOutTable table = laidTable("| Qty |\n|---|\n| 10 |\n| 9 |\n| n/a |\n| $1,200 |\n");
    // The column type is set by hand on a copy of the data and put back before setTable, so the
    // sort by number does not depend on how parsing typed the column.
    TableData numbers = *table.data;
    numbers.columns[0].type = ColumnType::number;
    table.data = numbers;
    f.t->setTable(table, f.actions());
    f.t->openHeaderMenu(0);
    ASSERT_TRUE(f.t->headerMenu());
    QAbstractButton* down = nullptr;
    for (auto* b : f.t->headerMenu()->findChildren<QAbstractButton*>())
        if (b->text() == "Sort \u2193") down = b;
    ASSERT_TRUE(down);
    down->click();
    // The rows are source indexes in display order. Going down, 1200, 10 and 9 are rows 3, 0 and
    // 1, and row 2 has no number and comes first.
    EXPECT_EQ(f.t->geometry().rows, (std::vector<int64_t>{2, 3, 0, 1})); // n/a, $1,200, 10, 9
}

// Hides column 2 of three, then sets a table with only columns 0 and 1. The hidden index now
// points past the end and must neither hide a remaining column nor be looked up for a title.
TEST(TableInteraction, HiddenColumnsPastTheColumnCountAreSkipped) {
    Fixture f;
    f.t->setTable(laidTable("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n"), f.actions());
    f.t->openHeaderMenu(2);
    for (auto* b : f.t->headerMenu()->findChildren<QAbstractButton*>())
        if (b->text() == "Hide column") b->click();
    EXPECT_EQ(f.t->geometry().visibleColumns, (std::vector<int64_t>{0, 1}));
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n"), f.actions());
    EXPECT_EQ(f.t->geometry().visibleColumns, (std::vector<int64_t>{0, 1}));
    f.t->openHiddenColumnsMenu();
    ASSERT_TRUE(f.t->hiddenColumnsMenu());
    QStringList titles;
    for (auto* b : f.t->hiddenColumnsMenu()->findChildren<QAbstractButton*>()) titles << b->text();
    // Column 2 has no title any more, so it gets no entry of its own and only the general button
    // is left.
    EXPECT_EQ(titles, QStringList{"Show all"});
}

TEST(TableInteraction, TheFocusedTableKeepsTheSpaceBarFromTheCanvas) {
    InfiniteCanvas canvas;
    canvas.resize(800, 600);
    canvas.show();
    // A widget gets keyboard focus only in the active window, and the focus checks below depend on
    // it.
    QApplication::setActiveWindow(&canvas);
    canvas.camera().apply(CanvasCamera{1, QPointF(0, 0)});
    auto* t = new MarkdownTableInteractionView(canvas.contentRoot());
    TableEditActions a;
    a.onCellEdit = [](const std::vector<TableCellEdit>&) {};
    t->setTable(laidTable("| a | b |\n|---|---|\n| [ ] 1 | text |\n"), a);
    canvas.setFocus();
    QTest::keyPress(canvas.viewport(), Qt::Key_Space);
    EXPECT_TRUE(canvas.spaceHeld()) << "without a focused table the canvas pans";
    // Press and release are sent apart so that spaceHeld can be read while the key is down. The
    // release clears it before the table's turn.
    QTest::keyRelease(canvas.viewport(), Qt::Key_Space);
    QPoint cell = canvas.mapFromScene(t->mapToScene(t->cellRect({0, 1})->center()));
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, cell);
    ASSERT_TRUE(t->hasFocus());
    QTest::keyClick(canvas.viewport(), Qt::Key_Space);
    EXPECT_FALSE(canvas.spaceHeld()) << "Space on a cell without a box is the table's, and does nothing";
    // The box in the same row must stay empty: Space acts on the clicked cell {0, 1}, not on a
    // neighbour.
    EXPECT_EQ(t->checkboxState({0, 0}), false);
}

TEST(TableInteraction, TheMenuComesFromTheRightButtonNeverFromACtrlClick) {
    Fixture f;
    TableEditActions a = f.actions();
    a.onRowDelete = [](int64_t) {};
    f.t->setTable(laidTable("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n"), a);
    QPoint first = f.at(f.t->cellRect({0, 0})->center()), second = f.at(f.t->cellRect({1, 1})->center());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    // The cells lie on a diagonal, so this also shows that Ctrl adds single cells and not the
    // block between them.
    EXPECT_EQ(f.t->selection().cells, (std::set<TableCellTarget>{{0, 0}, {1, 1}})) << "Ctrl adds";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    EXPECT_EQ(f.t->selection().cells, (std::set<TableCellTarget>{{0, 0}})) << "and takes away";

    // A right click on a cell outside the selection selects it and shows the cell's menu.
    QContextMenuEvent right(QContextMenuEvent::Mouse, second, f.view.viewport()->mapToGlobal(second));
    QApplication::sendEvent(f.view.viewport(), &right);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    // Calling back() on an empty list is undefined, so the test stops here if the menu has no
    // entries.
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().back()->text(), "Delete Row");
    EXPECT_EQ(f.t->selection().cells, (std::set<TableCellTarget>{{1, 1}}));
    menu->close();
}

// A cell's link opens with Ctrl+click and from the cell's menu, its destination read as CommonMark
// reads it (balanced parentheses kept); Ctrl+click on a cell without one selects as ever.
TEST(TableInteraction, CellLinksOpenWithCtrlClickAndTheMenu) {
    Fixture f;
    TableEditActions a = f.actions();
    std::vector<std::string> opened;
    a.onLinkOpen = [&](const std::string& destination) { opened.push_back(destination); };
    // The destination has parentheses of its own. A reader that stopped at the first closing one
    // would report "notes(1" and leave ".md)" as text.
    f.t->setTable(laidTable("| doc | note |\n|---|---|\n| see [notes](notes(1).md) | plain |\n"), a);
    QPoint linked = f.at(f.t->cellRect({0, 0})->center()), plain = f.at(f.t->cellRect({0, 1})->center());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, linked);
    EXPECT_EQ(opened, std::vector<std::string>{"notes(1).md"});
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, plain);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(f.t->selection().cells.count({0, 1}));

    QContextMenuEvent right(QContextMenuEvent::Mouse, linked, f.view.viewport()->mapToGlobal(linked));
    QApplication::sendEvent(f.view.viewport(), &right);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "Open Link");
    menu->actions().front()->trigger();
    // The same destination twice, once from the Ctrl+click and once from the menu entry.
    EXPECT_EQ(opened, (std::vector<std::string>{"notes(1).md", "notes(1).md"}));
    menu->close();
}

// Uses a header and a value that Qt would alter if left to itself: "<u>x</u>" could be taken for
// rich text in a label, and the ampersand in "A&B" for a shortcut marker in a checkbox.
TEST(TableInteraction, PopupTextsArePlain) {
    Fixture f;
    f.t->setTable(laidTable("| R&D <u>x</u> | b |\n|---|---|\n| A&B | 1 |\n| C | 2 |\n"), f.actions());
    f.t->openHeaderMenu(0);
    ASSERT_TRUE(f.t->headerMenu());
    QStringList labels, boxes;
    for (auto* l : f.t->headerMenu()->findChildren<QLabel*>())
        if (l->textFormat() == Qt::PlainText) labels << l->text();
    EXPECT_TRUE(labels.contains("R&D <u>x</u>")) << labels.join("|").toStdString();
    // For a raw "A&B" Qt would find the mnemonic Alt+B and the box would not be counted. Both
    // distinct values, A&B and C, have to arrive here.
    for (auto* b : f.t->headerMenu()->findChildren<QCheckBox*>())
        if (QKeySequence::mnemonic(b->text()).isEmpty()) boxes << b->text();
    EXPECT_EQ(boxes.size(), 2) << "no value becomes a mnemonic";
}

// Thousands of tables on a page keep no timers, animations or selection of their own until one
// is hovered or toggled; a hover then fades in as before.
TEST(TableInteraction, TimersAndAnimationsAreMadeWhenFirstUsed) {
    Fixture f;
    f.t->setTable(laidTable("| A | B |\n|---|---|\n| [ ] one | x |\n"), f.actions());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    // Timers and animations would show up as QObject children of the item, so an empty list means
    // none has been made yet.
    EXPECT_TRUE(f.t->children().isEmpty());
    EXPECT_TRUE(f.t->selection().cells.empty());
    EXPECT_EQ(f.t->shownGhostRowRect(), f.t->ghostRowRect());

    TableCellTarget cell{0, 1};
    QRectF r = *f.t->cellRect(cell);
    test::mouse(f.view.viewport(), QEvent::MouseMove, f.at(r.center()), Qt::NoButton);
    ASSERT_EQ(f.t->hoveredCell(), cell);
    QTRY_COMPARE_WITH_TIMEOUT(f.t->hoverTint(cell), 1.0, 3000);
    EXPECT_FALSE(f.t->children().isEmpty());

    f.click(f.t->checkboxFrames().at({0, 0}).center());
    EXPECT_EQ(f.t->checkboxState({0, 0}), true);
    // The toggle is sent only after the flush pause, so the test has to wait for it instead of
    // checking at once.
    EXPECT_TRUE(testing::waitUntil([&] { return !f.edits.empty(); })) << "the toggle is delivered";
}

} // namespace
} // namespace tarlo
