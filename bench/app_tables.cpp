// An interactive table card of 1,000 rows, 8 columns and 300 task cells: a click, an arrow key
// and a Shift-drag step, each to its painted frame in a 1280 x 800 image (p95 reported as a
// counter), and a re-layout that reconciles the 300 checkboxes.
#include "bench/OffscreenFrames.h"

#include "app/canvas/CachedCard.h"
#include "app/canvas/DiagramCard.h"
#include "app/tables/TableInteractionView.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace tarlo;

namespace {

// Drives a table card in a graphics view with synthetic mouse and key events and times each step
// together with the painting that follows. One Stage is made on first use and shared by the
// benchmarks, so the state one leaves in the table is what the next starts from. The click, arrow
// and drag benchmarks run through framesOf, which calls the step, paints and records the time; the
// re-layout benchmark swaps two finished layouts in the shared table instead.
std::string bigTable(int checked) {
    std::string doc =
        "| Task | Owner | Qty | Cost | Due | Notes | Area | Flag |\n|---|---|--:|--:|---|---|:-:|---|\n";
    for (int r = 0; r < 1000; ++r) {
        // Three rows in every ten are tasks, 300 of the 1,000. Of these, the ones with a row
        // number below checked are ticked: 500 ticks 150 boxes, 0 none.
        std::string task = r % 10 < 3
                               ? std::string(r < checked ? "[x] " : "[ ] ") + "task " + std::to_string(r)
                               : "row " + std::to_string(r);
        doc += "| " + task + " | ann | " + std::to_string(r * 7 % 97) + " | $" + std::to_string(r * 13) +
               " | 2024-01-" + std::to_string(10 + r % 18) + " | a **note** " + std::to_string(r) +
               " | north | " + (r % 2 ? "yes" : "no") + " |\n";
    }
    return doc;
}

// Once constructed, the card is laid out, its interactive layer exists and a frame has been
// painted, so the benchmarks can use table() at once.
struct Stage {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    // The scene owns the card from addItem on and deletes it, so there is no delete here.
    DiagramCard* card = new DiagramCard(0);
    CanvasEditChannel channel;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
    Stage() {
        view.resize(1280, 800);
        // Without scroll bars the viewport keeps the full 1280 x 800, the same size as the frame
        // image.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.show();
        scene.addItem(card);
        card->setEnvironment(CardEnvironment{});
        card->setEditing(&channel, CanvasEditCapabilities::all(), false);
        card->setDiagram(Tarlo::parse(bigTable(0)).diagrams().front());
        bench::waitForLayout(*card);
        // The scene rectangle matches the view's size although the table is far taller, so the
        // view stays at the top rows, where the steps aim their events.
        view.setSceneRect(QRectF(0, 0, 1280, 800));
        // A table's interactive layer is made after the first frame that draws it.
        paint();
        QElapsedTimer waited;
        waited.start();
        while (!card->tableView() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Stops the whole program, because every benchmark here goes on to use table() without a
        // null check.
        if (!card->tableView()) qFatal("the table's interactive layer was not made");
        paint();
    }
    MarkdownTableInteractionView* table() const { return card->tableView(); }
    // Gives a point in viewport coordinates, as the mouse events need, by way of the scene. It
    // lies 20 units right of the cell's centre. The row and column must exist, since the rectangle
    // is dereferenced directly.
    QPoint cell(int64_t row, int64_t column) const {
        return view.mapFromScene(
            table()->mapToScene(table()->cellRect({row, column})->center() + QPointF(20, 0)));
    }
    void paint() {
        CachedCard::beginFrame();
        QPainter p(&frame);
        view.render(&p);
    }
};

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
    // Follows Qt's own convention: a move names no button but reports the left one as held, a
    // press names and holds it, and a release names it with none held any more.
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
    QApplication::sendEvent(w, &e);
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, k, mods), release(QEvent::KeyRelease, k, mods);
    // sendEvent returns only after the event has been handled, so events on the stack are fine and
    // the handling falls within the timed step.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

Stage& stage() {
    // Has to come before the static below, because the Stage creates widgets and those need an
    // application object.
    bench::ensureApplication("bench_app_tables");
    static Stage* s = [] {
        auto* made = new Stage();
        // The stage is kept to the end: its workers are waited for before the statics go.
        std::atexit(bench::waitForWorkers);
        return made;
    }();
    return *s;
}

// Runs step then paints, and reports the p95 of those frames.
template <typename Step> void framesOf(benchmark::State& state, Step step) {
    Stage& s = stage();
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        step(s, i++);
        s.paint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With 200 frames, 199 * 0.95 = 189.05 picks index 189, the 190th smallest.
    state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(double(ms.size() - 1) * 0.95)];
}

void BM_TableClickFrame(benchmark::State& state) {
    framesOf(state, [](Stage& s, int i) {
        // Cycles through rows 0 to 19 and columns 1 to 6. Column 0 is left out, since it holds the
        // task boxes, and each click lands on another row than the one before.
        QPoint at = s.cell(i % 20, 1 + i % 6);
        mouse(s.view.viewport(), QEvent::MouseButtonPress, at);
        mouse(s.view.viewport(), QEvent::MouseButtonRelease, at);
    });
}
BENCHMARK(BM_TableClickFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TableArrowFrame(benchmark::State& state) {
    framesOf(state, [](Stage& s, int i) {
        // Twenty steps down, then twenty up; the 200 iterations are five such rounds, so the range
        // moves back and forth near where it began.
        key(s.view.viewport(), i % 40 < 20 ? Qt::Key_Down : Qt::Key_Up, Qt::ShiftModifier);
    });
}
BENCHMARK(BM_TableArrowFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TableShiftDragFrame(benchmark::State& state) {
    Stage& s = stage();
    // The press is sent once, outside the timing, and the button counts as held for all the moves
    // that follow.
    mouse(s.view.viewport(), QEvent::MouseButtonPress, s.cell(0, 1), Qt::ShiftModifier);
    framesOf(state, [](Stage& s, int i) {
        // Rows 1 to 18 never include the row of the press, so each move spans at least two rows.
        QPoint to = s.cell(1 + i % 18, 1 + i % 6);
        QMouseEvent move(QEvent::MouseMove, to, s.view.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(s.view.viewport(), &move);
    });
    // Ends the drag, so that a later benchmark on the shared stage does not start with one in
    // progress.
    mouse(s.view.viewport(), QEvent::MouseButtonRelease, s.cell(1, 1), Qt::ShiftModifier);
}
BENCHMARK(BM_TableShiftDragFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// A new layout of the same table with a different set of boxes ticked: the 300 boxes are
// reconciled against the wishes in flight.
void BM_TableRelayoutReconcile(benchmark::State& state) {
    Stage& s = stage();
    // A copy, as is b below, so the loop works on two fixed layouts whatever the cards do
    // afterwards.
    LaidOutTable a = *s.card->laidOut()->table;
    Stage other;
    other.card->setDiagram(Tarlo::parse(bigTable(500)).diagrams().front());
    bench::waitForLayout(*other.card);
    LaidOutTable b = *other.card->laidOut()->table;
    TableEditActions actions;
    // Does nothing, so an edit reported by the table changes no document and the only new layouts
    // are those the loop sets.
    actions.onCellEdit = [](const std::vector<TableCellEdit>&) {};
    int i = 0;
    // i starts at 0, so b, with 150 ticked boxes, comes first and a, with none, second; successive
    // calls therefore always differ in those boxes.
    for (auto _ : state) s.table()->setTable(i++ % 2 ? a : b, actions);
    state.counters["boxes"] = double(s.table()->checkboxFrames().size());
}
BENCHMARK(BM_TableRelayoutReconcile)->Unit(benchmark::kMillisecond);

} // namespace
