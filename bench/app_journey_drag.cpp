// Drags across a journey of 200 steps, offscreen, a 1280 x 800 view rendered into an image after
// every pointer move: the frame times of a sideways drag whose reorder previews build on a worker
// (one per destination, with the time from a new destination to its preview on screen), and of a
// score drag with its live marker.
#include "app/canvas/DiagramCard.h"
#include "app/diagram/DiagramContentView.h"
#include "app/drag/JourneyDragLayer.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

void ensureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_app_journey_drag";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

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

// A card on a scene shown through a 1280 x 800 view, every edit gesture on.
struct Stage {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    DiagramCard* card = new DiagramCard(0);
    CanvasEditChannel channel;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};

    explicit Stage(const std::string& text) {
        scene.addItem(card);
        card->setDiagram(Tarlo::parse(text).diagrams().at(0));
        channel.send = [](const CanvasEdit&) {};
        card->setEditing(&channel, CanvasEditCapabilities::all(), false);
        view.resize(1280, 800);
        render();
    }
    void centreOn(Point p) {
        view.centerOn(card->mapToScene(card->innerRect().topLeft() + QPointF(p.x, p.y)));
    }
    void render() {
        QPainter painter(&frame);
        view.render(&painter);
    }
};

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void report(benchmark::State& state, const std::vector<double>& frames) {
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["over_16ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16; }));
    state.counters["frames"] = static_cast<double>(frames.size());
}

void BM_JourneyReorderFrames(benchmark::State& state) {
    ensureApplication();
    Stage stage(journey());
    auto* layer = stage.card->dragLayer<JourneyDragLayer>();
    const auto& steps = stage.card->laidOut()->journeyLaid->steps;
    Point from = steps.at(100).markerPoint;
    stage.centreOn(from);
    stage.render();
    double pitch = steps.at(101).markerPoint.x - from.x;
    std::vector<double> frames, latencies;
    for (auto _ : state) {
        QPointF at(from.x, from.y);
        layer->press(*layer->handleAt(at), at);
        QElapsedTimer sinceKey;
        std::optional<int64_t> lastKey;
        // Across 12 neighbours to the right, four moves per step.
        for (int i = 1; i <= 48; ++i) {
            QElapsedTimer clock;
            clock.start();
            layer->moveTo(at + QPointF(i * pitch / 4, 1));
            QCoreApplication::processEvents();
            stage.render();
            frames.push_back(clock.nsecsElapsed() / 1e6);
            if (layer->preview().key() != lastKey) {
                if (sinceKey.isValid()) latencies.push_back(sinceKey.nsecsElapsed() / 1e6);
                lastKey = layer->preview().key();
            }
            if (layer->preview().busy() && !sinceKey.isValid()) sinceKey.start();
            if (!layer->preview().busy()) sinceKey.invalidate();
        }
        QElapsedTimer wait;
        wait.start();
        while (layer->preview().busy() && wait.elapsed() < 5000) QCoreApplication::processEvents();
        layer->abandon();
        stage.render();
    }
    report(state, frames);
    state.counters["builds"] = layer->preview().buildsStarted();
    state.counters["key_to_preview_ms"] = percentile(latencies, 0.5);
    state.counters["key_to_preview_p95_ms"] = percentile(latencies, 0.95);
}
BENCHMARK(BM_JourneyReorderFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_JourneyScoreFrames(benchmark::State& state) {
    ensureApplication();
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
            QElapsedTimer clock;
            clock.start();
            layer->moveTo(at + QPointF(1, dy));
            double moved = clock.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents();
            double events = clock.nsecsElapsed() / 1e6;
            stage.render();
            frames.push_back(clock.nsecsElapsed() / 1e6);
            moveMs.push_back(moved);
            eventMs.push_back(events - moved);
        }
        layer->abandon();
        stage.render();
    }
    report(state, frames);
    state.counters["idle_frame_ms"] = percentile(idle, 0.5);
    state.counters["move_p50_ms"] = percentile(moveMs, 0.5);
    state.counters["events_p50_ms"] = percentile(eventMs, 0.5);
}
BENCHMARK(BM_JourneyScoreFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
