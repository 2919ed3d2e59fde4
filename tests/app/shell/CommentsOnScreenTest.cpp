// Comments on a document window: placing, writing, dismissing and dragging pins, the keys that
// toggle comment mode, and remote control of the comments through the real tool.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/comments/ReorderDestination.h"
#include "app/shell/ContentView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/ControlServer.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/DocumentView.h"
#include "app/shell/WindowAgent.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"

#include <QAction>
#include <QClipboard>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace tarlo {
namespace {

constexpr const char* kPlan = "# Plan\n\n```mermaid\nflowchart LR\nbuild[Build] --> ship\n```\n";

class CommentsOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        plan = test::writeFile(dir, "plan.tarlo.md", kPlan);
        window = std::make_unique<DocWindow>(plan);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(::tarlo::testing::waitUntil(
            [&] { return view() && view()->documentCanvas() && !frames().empty(); }));
        canvas()->setFocus();
    }
    void TearDown() override { CommentStore::waitForSaved(); }

    DocumentView* view() const { return window->content()->documentView(); }
    InfiniteCanvas* canvas() const { return view()->canvasView(); }
    CommentLayer* pins() const { return view()->canvasPins(); }
    CommentStore* store() const { return view()->commentStore(); }
    const FrameMap& frames() const { return view()->documentCanvas()->cardFrames().outer(); }
    // A canvas point in the canvas view's viewport.
    QPoint onScreen(QPointF canvasPoint) const {
        return canvas()->mapFromScene(canvas()->contentRoot()->mapToScene(canvasPoint));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), key, modifiers);
    }
    // Places a comment in comment mode at a canvas point and returns the open editor.
    CommentEditor* placeAt(QPointF canvasPoint) {
        if (!view()->commentMode()) press(Qt::Key_C);
        QTest::mouseClick(canvas()->viewport(), Qt::LeftButton, {}, onScreen(canvasPoint));
        return pins()->editor();
    }
    std::vector<Comment> saved() const {
        CommentStore::waitForSaved();
        return readCommentSidecar(CommentStore::sidecarPath(plan.toStdString())).comments;
    }

    QTemporaryDir dir;
    QString plan;
    std::unique_ptr<DocWindow> window;
};

// Runs the real tool against this process's control server, serving it while it waits.
std::string runTool(const QStringList& args, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TARLO_TESTING");
    env.insert("XDG_RUNTIME_DIR", runtime);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TARLO_BINARY, args);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000));
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

TEST_F(CommentsOnScreen, ACommentOnANodeIsSavedCopiedListedAndDeletedRemotely) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ControlServer server([](const std::string& request) {
        return ControlCommands::handle(request, WindowAgentRegistry::shared());
    });
    ASSERT_TRUE(server.start((runtime.path() + "/app.tarlo.control").toStdString()));

    std::optional<QRectF> build = view()->elementRect("build");
    ASSERT_TRUE(build);
    CommentEditor* editor = placeAt(build->center());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClicks(editor->field(), "why?");
    editor->doneButton()->click();
    EXPECT_FALSE(store()->focusedID());

    std::vector<Comment> comments = saved();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].number, 1);
    EXPECT_EQ(comments[0].text, "why?");
    ASSERT_TRUE(comments[0].block);
    EXPECT_EQ(comments[0].block->blockOffset, 1);

    // The comment's own author and time, as the file holds them.
    const std::string line = "plan.tarlo.md:5 [build \"Build\"] (#1 by " + comments[0].author + ", " +
                             comments[0].time + ") :: why?";
    QApplication::clipboard()->clear();
    QTest::keyClick(window.get(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line + "\n") << "its last line ended";

    Json state = readJson(runTool({"state"}, runtime.path()));
    ASSERT_EQ(state["comments"].size(), 1u) << writeJson(state);
    EXPECT_EQ(state["comments"][0]["anchor"], "plan.tarlo.md:5 [build \"Build\"]");
    EXPECT_EQ(state["comments"][0]["text"], "why?");

    runTool({"comment", "delete", "1"}, runtime.path());
    CommentStore::waitForSaved();
    EXPECT_TRUE(store()->comments().empty());
    EXPECT_EQ(readFile(CommentStore::sidecarPath(plan.toStdString())), R"([{"nextNumber":2}])")
        << "no comment left; its id is not given again";
}

TEST_F(CommentsOnScreen, CommentModeKeysActOnlyWhenNoTextIsTyped) {
    press(Qt::Key_C, Qt::ShiftModifier);
    EXPECT_TRUE(view()->commentMode()) << "Shift+C";
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(view()->commentMode()) << "Ctrl+C passes";
    press(Qt::Key_Escape);
    EXPECT_FALSE(view()->commentMode()) << "Escape leaves";
    press(Qt::Key_Escape);
    EXPECT_FALSE(view()->commentMode()) << "Escape while off passes";

    auto* field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(Qt::Key_C);
    EXPECT_EQ(field->text(), "c");
    EXPECT_FALSE(view()->commentMode());
    field->setReadOnly(true);
    press(Qt::Key_C);
    EXPECT_TRUE(view()->commentMode()) << "a read-only field does not hold the key";
}

TEST_F(CommentsOnScreen, AnEmptyCommentIsNeverKeptWhetherDismissedOrDone) {
    QRectF card = frames().at(1);
    struct Close {
        const char* name;
        std::function<void(CommentEditor*)> close;
    } closes[] = {
        {"dismissed", [](CommentEditor* e) { QTest::keyClick(e->field(), Qt::Key_Escape); }},
        {"Done", [](CommentEditor* e) { e->doneButton()->click(); }},
        {"Return", [](CommentEditor* e) { QTest::keyClick(e->field(), Qt::Key_Return); }},
    };
    for (const Close& c : closes) {
        SCOPED_TRACE(c.name);
        CommentEditor* editor = placeAt(card.center());
        ASSERT_TRUE(editor);
        ASSERT_EQ(store()->comments().size(), 1u);
        c.close(editor);
        EXPECT_TRUE(store()->comments().empty());
        EXPECT_TRUE(saved().empty());
    }

    // Focus moving elsewhere closes the editor and keeps what was written.
    CommentEditor* editor = placeAt(card.center());
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->field(), "x");
    store()->setFocusedID(std::nullopt);
    ASSERT_EQ(store()->comments().size(), 1u);
    EXPECT_EQ(store()->comments()[0].text, "x");
}

// Comment mode shows itself (a cross over the canvas, the toolbar's button pressed, a line at the
// foot) and ends with the one comment it places, or with Escape.
TEST_F(CommentsOnScreen, CommentModeShowsAndEndsAfterOneCommentOrEscape) {
    DocumentToolbar* toolbar = window->toolbar();
    auto shows = [&](bool on) {
        EXPECT_EQ(view()->commentMode(), on);
        EXPECT_EQ(canvas()->viewport()->cursor().shape(), on ? Qt::CrossCursor : Qt::ArrowCursor);
        EXPECT_EQ(view()->commentModeLine()->isVisible(), on);
        QAction* button = toolbar->action(on ? "Stop adding comments" : "Add comment");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isChecked(), on);
    };
    shows(false);
    press(Qt::Key_C);
    shows(true);
    press(Qt::Key_Escape);
    shows(false);

    // A click on empty canvas opens an editor; the mode ends with the comment placed.
    QPointF empty = frames().at(1).bottomRight() + QPointF(200, 200);
    CommentEditor* editor = placeAt(empty);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !view()->commentMode(); }, 5000));
    shows(false);
    QTest::keyClicks(editor->field(), "here");
    editor->doneButton()->click();
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].text, "here");
}

TEST_F(CommentsOnScreen, APinMovesOnlyAfterThreeUnits) {
    QRectF card = frames().at(1);
    CommentEditor* editor = placeAt(card.center());
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->field(), "x");
    editor->doneButton()->click();
    // The comment placed ended comment mode: drags go to the pin.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !view()->commentMode(); }, 5000));
    const std::string id = store()->comments()[0].id;
    QPointF start = pins()->pin(id)->position();

    auto dragBy = [&](double units) {
        QPoint from = onScreen(start);
        QPoint to = onScreen(start + QPointF(units, 0));
        QTest::mousePress(canvas()->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas()->viewport()->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas()->viewport(), &move);
        QTest::mouseRelease(canvas()->viewport(), Qt::LeftButton, {}, to);
    };
    double scale = view()->camera()->scale();
    ASSERT_GT(scale, 0);
    dragBy(std::ceil(2 * scale) / scale); // two units (to the pixel): a click
    EXPECT_DOUBLE_EQ(store()->comments()[0].point.x(), start.x());
    EXPECT_EQ(store()->focusedID(), id) << "a click opens the editor";
    store()->setFocusedID(std::nullopt);

    dragBy(40 / scale);
    EXPECT_NEAR(store()->comments()[0].point.x(), start.x() + 40 / scale, 1 / scale);
    EXPECT_EQ(saved()[0].point, store()->comments()[0].point);
}

// In the column a click places a comment on the nearest card, and free comments get no pin.
// The wheel scrolls the content under a still pointer: the placement ghost stays with the pointer.
TEST_F(CommentsOnScreen, TheGhostStaysUnderThePointerWhenTheWheelScrolls) {
    press(Qt::Key_C);
    ASSERT_TRUE(view()->commentMode());
    const QPoint at(200, 150);
    // An earlier test may have left the pointer at `at`, and a move to where it stands sends no
    // event: come to it from beside.
    QTest::mouseMove(canvas()->viewport(), at + QPoint(20, 20));
    QTest::mouseMove(canvas()->viewport(), at);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return pins()->ghostVisible(); }));
    auto ghostOnScreen = [&] { return canvas()->mapFromScene(pins()->mapToScene(pins()->ghostPosition())); };
    ASSERT_EQ(ghostOnScreen(), at);
    const QPointF contentBefore = pins()->mapToScene(QPointF());
    QWheelEvent wheel(QPointF(at), canvas()->viewport()->mapToGlobal(QPointF(at)), QPoint(0, -120),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas()->viewport(), &wheel);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return pins()->mapToScene(QPointF()) != contentBefore; }))
        << "the content scrolled";
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return (ghostOnScreen() - at).manhattanLength() <= 1; }))
        << "the ghost stands at " << ghostOnScreen().x() << "," << ghostOnScreen().y();
}

// Pixels the colour of a pin outside a box: what a scroll may have left of the ghost.
int pinPixelsOutside(const QImage& image, QRect box) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            count += !box.contains(x, y) && c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    return count;
}

// What the window shows, as painted so far (not painted afresh): a stale copy of the ghost that a
// scroll moved with the content stays there until something paints over it.
TEST(CommentGhost, TheWheelLeavesNoCopyOfTheGhostBehind) {
    QTemporaryDir dir;
    test::useTemporarySettings(dir);
    std::string text = "# Plan\n\n";
    for (int i = 0; i < 40; ++i) text += "Paragraph " + std::to_string(i) + " of words.\n\n";
    DocWindow window(test::writeFile(dir, "plan.tarlo.md", text));
    window.show();
    QApplication::setActiveWindow(&window);
    auto view = [&] { return window.content()->documentView(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->documentCanvas(); }));
    for (bool column : {false, true}) {
        view()->setDocumentView(column);
        QGraphicsView* shown = column ? static_cast<QGraphicsView*>(view()->column()) : view()->canvasView();
        CommentLayer* pins = column ? view()->columnPins() : view()->canvasPins();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown && pins && shown->isVisible(); }));
        view()->setCommentMode(true);
        const QPoint at(200, 150);
        QTest::mouseMove(shown->viewport(), at + QPoint(20, 20));
        QTest::mouseMove(shown->viewport(), at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pins->ghostVisible(); })) << (column ? "column" : "canvas");
        const QPoint inWindow = shown->viewport()->mapTo(&window, at);
        const QRect underPointer(inWindow - QPoint(24, 24), QSize(48, 48));
        auto painted = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
        // Painted under the pointer, and nowhere else.
        int stray = -1;
        auto onlyUnderThePointer = [&] {
            QImage now = painted();
            stray = pinPixelsOutside(now, underPointer);
            return stray == 0 && pinPixelsOutside(now, {}) > 0;
        };
        ASSERT_TRUE(QTest::qWaitFor(onlyUnderThePointer));
        for (int notch = 0; notch < 3; ++notch) {
            const int scrollBefore = shown->verticalScrollBar()->value();
            const QPointF contentBefore = pins->mapToScene(QPointF());
            QWheelEvent wheel(QPointF(at), shown->viewport()->mapToGlobal(QPointF(at)), QPoint(0, -120),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(shown->viewport(), &wheel);
            // Notches come at a hand's pace, a frame or more apart, not all within one frame:
            // this paces the input; what comes of it is waited for below.
            QTest::qWait(40);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return shown->verticalScrollBar()->value() != scrollBefore ||
                       pins->mapToScene(QPointF()) != contentBefore;
            })) << "the content scrolled";
            // Each notch shown before the next, as a hand turns a wheel.
            EXPECT_TRUE(QTest::qWaitFor(onlyUnderThePointer))
                << (column ? "column" : "canvas") << ", notch " << notch + 1 << ": " << stray
                << " pixels of the ghost left behind";
        }
        view()->setCommentMode(false);
    }
}

TEST_F(CommentsOnScreen, TheColumnPlacesOnTheNearestCard) {
    store()->addComment(QPointF(-500, -500), PointAnchorPolicy::containingCard); // free: no card there
    store()->setFocusedID(std::nullopt);
    view()->setDocumentView(true);
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return view()->column() && !view()->column()->cardFrames().outer().empty(); }));
    CommentLayer* column = view()->columnPins();
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->pins().empty()) << "a free comment has no pin in the column";
    press(Qt::Key_C);
    QRectF card = view()->column()->cardFrames().outer().at(1);
    QPointF beside(card.right() + 2, card.center().y()); // outside every card
    QPoint at = view()->column()->mapFromScene(column->mapToScene(beside));
    QTest::mouseClick(view()->column()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(store()->comments().size(), 2u);
    ASSERT_TRUE(store()->comments()[1].block);
    EXPECT_EQ(store()->comments()[1].block->blockOffset, 1);
    EXPECT_TRUE(column->pin(store()->comments()[1].id));
    EXPECT_TRUE(column->editor());
}

TEST_F(CommentsOnScreen, ViewsOfOneFileShareOneList) {
    DocWindow second(plan);
    second.show();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return second.content()->documentView(); }));
    CommentStore* other = second.content()->documentView()->commentStore();
    ASSERT_NE(other, store());
    Comment a = store()->addComment(frames().at(1).center(), PointAnchorPolicy::containingCard);
    store()->setText("from the first", a.id);
    Comment b = other->addComment(QPointF(5, 5), PointAnchorPolicy::containingCard);
    other->setText("from the second", b.id);
    ASSERT_EQ(saved().size(), 2u) << "no save drops the other view's comment";
    EXPECT_EQ(store()->comments().size(), 2u);
    EXPECT_EQ(store()->focusedID(), a.id) << "focus stays each view's own";
    EXPECT_EQ(other->focusedID(), b.id);
}

TEST(ReorderDestination, FindsTheInsertionOffset) {
    struct Case {
        const char* name;
        std::vector<double> centers;
        int from;
        double location;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"past the third", {10, 20, 30, 40}, 1, 35, 3},
        {"own slot: no change", {10, 20, 30, 40}, 1, 15, 2},
        {"before all", {10, 20, 30, 40}, 1, 5, 0},
        {"one centre", {10}, 0, 5, std::nullopt},
        {"index past the end", {10, 20, 30, 40}, 4, 5, std::nullopt},
        {"negative index", {10, 20}, -1, 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reorderDestination(c.centers, c.from, c.location), c.expected) << c.name;
}

} // namespace
} // namespace tarlo
