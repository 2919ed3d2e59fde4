// The pieces every drag layer shares: the drag threshold, the worker preview, the preview's
// document, the in-place editor and the arbiter that routes a press.
#include "../canvas/CanvasTestSupport.h"
#include "app/diagram/DiagramText.h"
#include "app/drag/DragLayer.h"
#include "app/drag/DragTracker.h"
#include "app/drag/InlineTextEditor.h"
#include "app/drag/LivePreview.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarlo {
namespace {

// A drag starts at the threshold itself, not just past it: 3 units reach the edge-end threshold of
// 3, while 4.9 stays short for a sequence. The tracker counts the distance from the press point.
TEST(DragTracker, DragsOncePastItsThresholdAndForgetsOnReset) {
    struct Case {
        const char* name;
        double threshold;
        Point to;
        bool drags;
    } cases[] = {
        {"edge end, 3 exactly", DragTracker::edgeEndThreshold, {3, 0}, true},
        {"node, 3 is short of 4", DragTracker::nodeThreshold, {0, 3}, false},
        {"node, 3-4-5", DragTracker::nodeThreshold, {3, 4}, true},
        {"sequence, 4.9", DragTracker::sequenceThreshold, {4.9, 0}, false},
    };
    for (const Case& c : cases) {
        DragTracker t;
        t.press({10, 10}, c.threshold);
        // Pressing at (10, 10) rather than the origin shows that the distance runs from the press.
        // For the 3-4-5 case the pointer goes to (13, 14), 5 units away, which passes the node
        // threshold of 4.
        EXPECT_EQ(t.move({10 + c.to.x, 10 + c.to.y}), c.drags) << c.name;
        t.reset();
        EXPECT_FALSE(t.pressed() || t.dragging()) << c.name;
        // (100, 100) is far beyond every threshold here, so only the missing press can make this
        // false.
        EXPECT_FALSE(t.move({100, 100})) << c.name << ": no press, no drag";
    }
}

TEST(LivePreview, FencesOneBacktickLongerThanAnyBodyRun) {
    // Only runs that start a line count (after its indent); one inside a line cannot close a fence.
    std::vector<std::string> lines = {"flowchart LR", "  a[`````x] --> b", "  ```` not a fence"};
    std::string doc = previewDocument(lines);
    // The indented run of four backticks on the last line sets the fence to 4 + 1 = 5. Had the run
    // of five inside the node label counted, the fence would be six long and this prefix would
    // differ. The 13 characters are five backticks, "mermaid" and the newline.
    EXPECT_EQ(doc.substr(0, 13), "`````mermaid\n");
    EXPECT_EQ(doc.substr(doc.size() - 6), "\n`````");
    EXPECT_EQ(previewDocument({"flowchart LR", "a --> b"}), "```mermaid\nflowchart LR\na --> b\n```");
    // A body line that would close a three-backtick fence stays inside the preview.
    std::optional<LaidOutDiagram> laid = layoutPreview({"flowchart LR", "a --> b", "```", "b --> c"});
    ASSERT_TRUE(laid);
    auto c = std::find_if(laid->nodes.begin(), laid->nodes.end(),
                          [](const LaidOutNode& n) { return n.id == "c"; });
    EXPECT_NE(c, laid->nodes.end()) << "the lines after the backticks are still the diagram's";
    // The newline at the end yields a last empty line instead of being swallowed, so joining the
    // lines again gives back the same text.
    EXPECT_EQ(bodyLines("a\nb\n"), (std::vector<std::string>{"a", "b", ""}));
}

// A build that waits until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m. It never goes back to false, so builds scheduled after the release run
    // straight through.
    bool open = false;
    std::atomic<int> ran{0};
    // The flag is set under the lock, so a build that has just found the gate closed cannot miss
    // the wake-up.
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    // The build holds a pointer to this gate but its own copy of the lines, so the gate has to
    // live until the build has run.
    PreviewBuild build(std::vector<std::string> lines) {
        return [this, lines] {
            std::unique_lock lock(m);
            cv.wait(lock, [this] { return open; });
            ++ran;
            return layoutPreview(lines);
        };
    }
};

TEST(LivePreview, OneBuildRunsOneWaitsAndOnlyTheLatestApplies) {
    LivePreview<int> preview;
    std::vector<bool> flags;
    preview.onFlag = [&](bool on) { flags.push_back(on); };
    Gate gate;
    // Key 1 starts at once and blocks at the gate. Key 2 then waits, and key 3 takes its place, so
    // key 2's build is never started.
    preview.schedule(1, gate.build({"flowchart LR", "a --> b"}));
    preview.schedule(2, gate.build({"flowchart LR", "a --> c"}));
    preview.schedule(3, gate.build({"flowchart LR", "a --> d", "d --> e"}));
    EXPECT_EQ(preview.buildsStarted(), 1) << "the later keys wait; only the last of them is kept";
    gate.release();
    ASSERT_TRUE(test::waitFor([&] { return preview.key() == 3; }));
    EXPECT_EQ(preview.buildsStarted(), 2);
    // a, d and e: three nodes can only come from key 3, as the drawings of keys 1 and 2 have two
    // each.
    EXPECT_EQ(preview.laid()->nodes.size(), 3u);
    EXPECT_EQ(flags, std::vector<bool>{true}) << "the cancelled build's result was dropped";

    // The key on screen starts nothing; cancel empties it and lowers the flag.
    preview.schedule(3, gate.build({"flowchart LR"}));
    EXPECT_EQ(preview.buildsStarted(), 2);
    preview.cancel();
    EXPECT_FALSE(preview.key() || preview.laid());
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));

    // A result arriving after cancel is dropped.
    preview.schedule(4, gate.build({"flowchart LR", "x --> y"}));
    preview.cancel();
    ASSERT_TRUE(test::waitFor([&] { return !preview.busy(); }));
    // Delivers a result that may still be queued as an event. Without this, the check below could
    // pass merely because the result had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview.laid());
}

TEST(LivePreview, ABuildWithoutLinesKeepsTheOldPreview) {
    LivePreview<int> preview;
    preview.schedule(1, [] { return layoutPreview({"flowchart LR", "a --> b"}); });
    ASSERT_TRUE(test::waitFor([&] { return preview.key() == 1; }));
    preview.schedule(2, [] { return std::optional<LaidOutDiagram>(); });
    ASSERT_TRUE(test::waitFor([&] { return !preview.busy(); }));
    QCoreApplication::processEvents();
    // The key stays with the drawing it belongs to: a failed build for key 2 replaces neither.
    EXPECT_EQ(preview.key(), 1);
}

TEST(LivePreview, MakesABuildOnlyForANewKeyAndItsSharedMeasurerLaysOutAsAFreshOne) {
    LivePreview<int> preview;
    std::vector<std::string> lines = {"sequenceDiagram", "A->>B: a long message that wraps somewhere",
                                      "B->>A: ok"};
    int made = 0;
    auto make = [&]() -> PreviewBuild {
        ++made;
        // The measurer is fetched when the build is made, not when it runs, so the build carries
        // it along and does not touch the preview for it.
        return [lines, measurer = preview.measurer()] { return layoutPreview(lines, measurer); };
    };
    preview.scheduleMade(1, make);
    ASSERT_TRUE(test::waitFor([&] { return preview.key() == 1; }));
    preview.scheduleMade(1, make);
    EXPECT_EQ(made, 1) << "the key on screen makes no build";
    // Measured twice through the shared tables, then fresh: the same layout every time.
    preview.scheduleMade(2, make);
    ASSERT_TRUE(test::waitFor([&] { return preview.key() == 2; }));
    EXPECT_EQ(made, 2);
    std::optional<LaidOutDiagram> fresh = layoutPreview(lines);
    ASSERT_TRUE(fresh && preview.laid());
    EXPECT_EQ(*preview.laid(), *fresh);
    preview.cancel();
    EXPECT_EQ(layoutPreview(lines, preview.measurer()), fresh) << "a cancelled preview measures afresh";
}

// Shows one editor in a live view and records what it reports. The editor's callbacks point to
// this host, so it must outlive the editor.
struct EditorHost {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    QStringList commits;
    int cancels = 0;
    InlineTextEditor* open(QRectF frame, const QString& text) {
        auto* e = new InlineTextEditor(
            frame, text, QFont(), [this](const QString& t) { commits << t; }, [this] { ++cancels; });
        scene.addItem(e);
        view.show();
        QApplication::setActiveWindow(&view);
        // Tests type into the field and watch it lose focus, and both mean something only once it
        // has the focus.
        EXPECT_TRUE(test::waitFor([&] { return e->field()->hasFocus(); }));
        return e;
    }
};

TEST(InlineTextEditor, ReportsExactlyOnce) {
    {
        EditorHost host;
        InlineTextEditor* e = host.open(QRectF(0, 0, 100, 30), "old");
        // Puts the caret behind the text, so the spaces are appended whatever was selected on
        // opening.
        QTest::keyClick(e->field(), Qt::Key_End);
        QTest::keyClicks(e->field(), "  ");
        QTest::keyClick(e->field(), Qt::Key_Return);
        delete e; // the host takes it down, which takes its focus
        EXPECT_EQ(host.commits, QStringList{"old  "}) << "spaces reach the commit unchanged";
        EXPECT_EQ(host.cancels, 0);
    }
    {
        EditorHost host;
        InlineTextEditor* e = host.open(QRectF(0, 0, 100, 30), "old");
        QTest::keyClick(e->field(), Qt::Key_Escape);
        // Losing focus here must not commit the draft that Escape has just given up.
        delete e;
        EXPECT_TRUE(host.commits.isEmpty());
        EXPECT_EQ(host.cancels, 1);
    }
    {
        EditorHost host;
        InlineTextEditor* e = host.open(QRectF(0, 0, 100, 30), "kept");
        auto* other = new QLineEdit;
        host.scene.addWidget(other)->setPos(0, 100);
        other->setFocus();
        EXPECT_EQ(host.commits, QStringList{"kept"}) << "focus leaving commits the draft";
        // The commit has already settled this editor, so a later cancel reports nothing.
        e->cancel();
        EXPECT_EQ(host.cancels, 0);
    }
}

// Typed past the element's width, the field grows about the element's centre, so the start of
// the text stays in sight; emptied again, it is as wide as the element.
TEST(InlineTextEditor, GrowsWithTheTextAboutTheElementsCentre) {
    EditorHost host;
    const QRectF frame(100, 40, 24, 20); // the chip of a short edge label
    InlineTextEditor* e = host.open(frame, "");
    QTest::keyClicks(e->field(), "denied, then retried");
    const QString typed = e->field()->text();
    // The width of the whole text in the field's own font. A caret standing left of this would
    // mean that the start had scrolled out of sight.
    const double advance = QFontMetricsF(e->field()->font()).horizontalAdvance(typed);
    // The caret stands after the whole text: nothing scrolled out at the left.
    EXPECT_GE(e->field()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() - advance, 0);
    EXPECT_GT(e->fieldRect().width(), frame.width());
    EXPECT_NEAR(e->fieldRect().center().x(), frame.center().x(), 0.5);
    EXPECT_NEAR(e->fieldRect().center().y(), frame.center().y(), 0.5);
    e->field()->clear();
    // The chip is 24 wide, and the field keeps to its minimum width where the element is narrower.
    EXPECT_EQ(e->fieldRect().width(), std::max(InlineTextEditor::minWidth, frame.width()));
    e->cancel();
}

TEST(InlineTextEditor, TheFieldsTextIsAsLargeAsTheDrawnLabel) {
    QGraphicsScene scene;
    auto* e = new InlineTextEditor(
        QRectF(0, 0, 100, 30), "label", diagramFont(11), [](const QString&) {}, [] {});
    scene.addItem(e);
    // QFontInfo tells the size of the font really used, which may differ from the one asked for.
    EXPECT_EQ(QFontInfo(e->field()->font()).pixelSize(), 11) << "eleven diagram units, as the label is drawn";
}

TEST(InlineTextEditor, SmallElementsGetAMinimumFieldAndBreaksBecomeSpaces) {
    EditorHost host;
    InlineTextEditor* e = host.open(QRectF(100, 100, 10, 10), "x");
    // The field is centred on the element: its centre is (105, 105), so a field of 40 by 18 starts
    // at 105 - 20 = 85 and 105 - 9 = 96.
    EXPECT_EQ(e->fieldRect(), QRectF(85, 96, 40, 18));
    e->field()->clear();
    e->field()->insert("a\nb\r\nc\u2028d");
    // Each break character becomes one space, so the pair \r\n leaves two between b and c.
    EXPECT_EQ(e->field()->text(), "a b  c d");
    e->commit();
    EXPECT_EQ(host.commits, QStringList{"a b  c d"});
    EXPECT_EQ(InlineTextEditor::singleLine(QString("p\u0085q\u2029r")), "p q r");
}

// A layer with one handle over its left half; what it offers is set by the test.
class StubLayer : public DragLayer {
  public:
    using DragLayer::DragLayer;
    bool movable = false, renamable = false;
    // With this area, (10, 10) hits the handle and (80, 80) misses it.
    QRectF area{0, 0, 50, 50};
    std::optional<HandleHit> handleAt(QPointF p) const override {
        if (!area.contains(p)) return std::nullopt;
        // The flags are read at each call, so a test may change them after the layer is built.
        return HandleHit{7, movable, renamable};
    }
    // The gesture methods stay empty because the arbiter test only asks where a press would go.
    void press(const HandleHit&, QPointF) override {}
    void moveTo(QPointF) override {}
    void release(QPointF) override {}
    void abandon() override {}
};

TEST(DragArbiter, RoutesAPressToTheTopmostMovableHandle) {
    StubLayer bottom, top;
    bottom.movable = true;
    top.renamable = true;
    LaidOutDiagram laid;
    laid.bounds = {{0, 0}, {100, 100}};
    bottom.setLaid(laid);
    top.setLaid(laid);
    DragArbiter arbiter;
    // Layers are listed from bottom to top: the last one is asked first.
    arbiter.setLayers({&bottom, &top});
    // The topmost handle decides alone. The press is not passed down to the movable handle of the
    // bottom layer at the same point.
    EXPECT_FALSE(arbiter.pressRoute({10, 10})) << "a rename-only handle on top lets the card drag";
    ASSERT_TRUE(arbiter.doubleClickRoute({10, 10}));
    EXPECT_EQ(arbiter.doubleClickRoute({10, 10})->layer, &top);
    // A hidden layer no longer covers the ones below, so the same point now reaches the bottom
    // layer.
    top.setVisible(false);
    ASSERT_TRUE(arbiter.pressRoute({10, 10}));
    EXPECT_EQ(arbiter.pressRoute({10, 10})->layer, &bottom);
    EXPECT_FALSE(arbiter.pressRoute({80, 80})) << "no handle: the card drags";
}

} // namespace
} // namespace tarlo
