// Drags inside the kind views, offscreen, a 1280 x 800 view rendered into an image after every
// pointer move: a bar moved and a bar's end dragged across gantt charts of 1,000 and 500 tasks, and a
// point dragged on a quadrant chart. Frame p50 and p95, and the first frame (which hides the bar
// from the card's drawing).
#include "bench/OffscreenFrames.h"

#include "app/canvas/DiagramCard.h"
#include "app/drag/GanttDragLayer.h"
#include "app/drag/QuadrantDragLayer.h"
#include "engine/Tarlo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace tarlo;
using namespace tarlo::bench;

namespace {

// tasks in sections of 50 over about four months.
std::string gantt(int tasks) {
    using namespace std::chrono;
    std::string text = "```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n";
    for (int i = 0; i < tasks; ++i) {
        if (i % 50 == 0) text += "  section Phase " + std::to_string(i / 50) + "\n";
        year_month_day start{sys_days(year(2024) / January / 1) + days(i % 120)};
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(start.year()),
                      static_cast<unsigned>(start.month()), static_cast<unsigned>(start.day()));
        text += "  Task " + std::to_string(i) + " :t" + std::to_string(i) + ", " + date + ", " +
                std::to_string(i % 9 + 1) + "d\n";
    }
    return text + "```\n";
}

std::string quadrant() {
    std::string text = "```mermaid\nquadrantChart\n  x-axis Low --> High\n  y-axis Low --> High\n";
    for (int i = 0; i < 60; ++i)
        text += "  Point " + std::to_string(i) + ": [" + std::to_string((i * 37 % 100) / 100.0) + ", " +
                std::to_string((i * 61 % 100) / 100.0) + "]\n";
    return text + "```\n";
}

// Presses at from, moves 60 times by step, rendering after each move, and lets go without a drop.
template <class Layer>
std::vector<double> dragFrames(Stage& stage, Layer* layer, QPointF from, QPointF step) {
    std::vector<double> frames;
    layer->press(*layer->handleAt(from), from);
    for (int i = 1; i <= 60; ++i) frames.push_back(timedMove(stage, layer, from + step * i).frame);
    layer->abandon();
    stage.render();
    return frames;
}

void report(benchmark::State& state, const std::vector<double>& frames, const std::vector<double>& firsts) {
    reportFrames(state, frames);
    state.counters["first_p50_ms"] = percentile(firsts, 0.5);
}

// A bar in the middle of the chart, moved (part 0) or stretched by its trailing end (part 1).
void ganttDrag(benchmark::State& state, bool trailingEnd, int tasks = 1000) {
    ensureApplication("bench_app_kind_drags");
    Stage stage(gantt(tasks));
    auto* layer = stage.card->dragLayer<GanttDragLayer>();
    const GanttBar& bar = stage.card->laidOut()->bars.at(static_cast<size_t>(tasks / 2));
    const Rect& f = bar.barFrame;
    QPointF from(trailingEnd ? f.origin.x + f.size.width : f.origin.x + f.size.width / 2,
                 f.origin.y + f.size.height / 2);
    stage.centreOn({from.x(), from.y()});
    // Every part of the view drawn at the settled scale, so the first frame is the drag's own.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        stage.render();
    }
    std::vector<double> frames, firsts;
    for (auto _ : state) {
        std::vector<double> run = dragFrames(stage, layer, from, {4, 0.5});
        firsts.push_back(run.front());
        frames.insert(frames.end(), run.begin(), run.end());
    }
    report(state, frames, firsts);
}

void BM_GanttBarMoveFrames(benchmark::State& state) {
    ganttDrag(state, false);
}
BENCHMARK(BM_GanttBarMoveFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GanttBarResizeFrames(benchmark::State& state) {
    ganttDrag(state, true);
}
BENCHMARK(BM_GanttBarResizeFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GanttBarMove500Frames(benchmark::State& state) {
    ganttDrag(state, false, 500);
}
BENCHMARK(BM_GanttBarMove500Frames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GanttBarResize500Frames(benchmark::State& state) {
    ganttDrag(state, true, 500);
}
BENCHMARK(BM_GanttBarResize500Frames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QuadrantPointFrames(benchmark::State& state) {
    ensureApplication("bench_app_kind_drags");
    Stage stage(quadrant());
    auto* layer = stage.card->dragLayer<QuadrantDragLayer>();
    const QuadrantPoint& point = stage.card->laidOut()->quadrant->points.at(10);
    Point at = QuadrantDragLayer::plotPosition({point.x, point.y});
    stage.centreOn({270, 208});
    stage.render();
    std::vector<double> frames, firsts;
    for (auto _ : state) {
        std::vector<double> run = dragFrames(stage, layer, QPointF(at.x, at.y), {2, 1.5});
        firsts.push_back(run.front());
        frames.insert(frames.end(), run.begin(), run.end());
    }
    report(state, frames, firsts);
}
BENCHMARK(BM_QuadrantPointFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
