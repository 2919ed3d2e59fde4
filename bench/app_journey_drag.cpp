// Drags across a journey of 200 steps, offscreen, a 1280 x 800 view rendered into an image after
// every pointer move: the frame times of a sideways drag whose reorder previews build on a worker
// (one per destination, with the time from a new destination to its preview on screen), and of a
// score drag with its live marker.
#include "bench/OffscreenFrames.h"

#include "app/canvas/DiagramCard.h"
#include "app/diagram/DiagramContentView.h"
#include "app/drag/JourneyDragLayer.h"
#include "engine/Tarlo.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tarlo;
using namespace tarlo::bench;

namespace {

// 200 steps in 10 sections, scores cycling through the scale.
std::string journey() {
    std::string text = "```mermaid\njourney\n  title A long day\n";
    for (int s = 0; s < 10; ++s) {
        text += "  section Part " + std::to_string(s) + "\n";
        for (int i = 0; i < 20; ++i)
            text +=
                "    Step " + std::to_string(s * 20 + i) + ": " + std::to_string((s + i) % 8) + ": Me, You\n";
    }
    return text + "```\n";
}

void BM_JourneyReorderFrames(benchmark::State& state) {
    ensureApplication("bench_app_journey_drag");
    Stage stage(journey());
    auto* layer = stage.card->dragLayer<JourneyDragLayer>();
    const auto& steps = stage.card->laidOut()->journeyLaid->steps;
    Point from = steps.at(100).markerPoint;
    stage.centreOn(from);
    stage.render();
    double pitch = steps.at(101).markerPoint.x - from.x;
    std::vector<double> frames, latencies;
    QPointF at(from.x, from.y);
    // Across 12 neighbours to the right, four moves per step.
    std::vector<QPointF> path;
    for (int i = 1; i <= 48; ++i) path.push_back(at + QPointF(i * pitch / 4, 1));
    for (auto _ : state) {
        dragWithPreviews(
            stage, layer, at, path, [](const JourneyDragLayer& l) { return l.preview().key(); }, frames,
            latencies);
        stage.render();
    }
    reportFrames(state, frames);
    state.counters["builds"] = layer->preview().buildsStarted();
    state.counters["key_to_preview_ms"] = percentile(latencies, 0.5);
    state.counters["key_to_preview_p95_ms"] = percentile(latencies, 0.95);
}
BENCHMARK(BM_JourneyReorderFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_JourneyScoreFrames(benchmark::State& state) {
    ensureApplication("bench_app_journey_drag");
    Stage stage(journey());
    auto* layer = stage.card->dragLayer<JourneyDragLayer>();
    const LaidOutJourney& j = *stage.card->laidOut()->journeyLaid;
    Point from = j.steps.at(100).markerPoint;
    stage.centreOn(from);
    stage.render();
    double span = j.baselineY - j.topY;
    std::vector<double> frames, idle, moveMs, eventMs;
    for (int k = 0; k < 20; ++k) {
        QElapsedTimer clock;
        clock.start();
        stage.render();
        idle.push_back(clock.nsecsElapsed() / 1e6);
    }
    for (auto _ : state) {
        QPointF at(from.x, from.y);
        layer->press(*layer->handleAt(at), at);
        // Down to the baseline and up to the top line.
        for (int i = 1; i <= 60; ++i) {
            double dy = i <= 30 ? i * span / 30 : span - (i - 30) * span / 15;
            MoveTimes t = timedMove(stage, layer, at + QPointF(1, dy));
            frames.push_back(t.frame);
            moveMs.push_back(t.moved);
            eventMs.push_back(t.events - t.moved);
        }
        layer->abandon();
        stage.render();
    }
    reportFrames(state, frames);
    state.counters["idle_frame_ms"] = percentile(idle, 0.5);
    state.counters["move_p50_ms"] = percentile(moveMs, 0.5);
    state.counters["events_p50_ms"] = percentile(eventMs, 0.5);
}
BENCHMARK(BM_JourneyScoreFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
