#pragma once
// Offscreen frame timing shared by the drag benchmarks: a diagram card shown through a
// 1280 x 800 view rendered into an image, timed pointer moves and frame-time counters.

#include "app/canvas/CachedCard.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/ProseCard.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarlo::bench {

// Handles events until the card's layout has landed: a larger diagram is laid out on a worker, and
// a benchmark reading the layout before then would read nothing.
inline void waitForLayout(const DiagramCard& card) {
    QElapsedTimer waited;
    waited.start();
    while ((card.layingOut() || !card.laidOut()) && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!card.laidOut()) qFatal("the benchmark's diagram was not laid out within two minutes");
}

// Waits for the workers a card or a preview started: the program's statics must not go while
// one of them still runs, as the app waits for them when it quits.
inline void waitForWorkers() {
    for (QThreadPool* pool :
         {QThreadPool::globalInstance(), &ProseCard::stylingWorkers(), &CachedCard::drawingWorkers()})
        pool->waitForDone();
}

// A card on a scene shown through a 1280 x 800 view, every edit gesture on, once laid out.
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
        waitForLayout(*card);
        render();
    }
    ~Stage() { waitForWorkers(); }
    // Shows the part of the card around p (diagram units) at scale 1.
    void centreOn(Point p) {
        view.centerOn(card->mapToScene(card->innerRect().topLeft() + QPointF(p.x, p.y)));
    }
    void render() {
        QPainter painter(&frame);
        view.render(&painter);
    }
};

inline double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// p50, p95, frames over 16 ms and the frame count.
inline void reportFrames(benchmark::State& state, const std::vector<double>& frames) {
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["over_16ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16; }));
    state.counters["frames"] = static_cast<double>(frames.size());
}

// Milliseconds from a move's start to the layer's return, to the events handled and to the frame.
struct MoveTimes {
    double moved = 0;
    double events = 0;
    double frame = 0;
};

template <class Layer> MoveTimes timedMove(Stage& stage, Layer* layer, QPointF to) {
    MoveTimes t;
    QElapsedTimer clock;
    clock.start();
    layer->moveTo(to);
    t.moved = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    t.events = clock.nsecsElapsed() / 1e6;
    stage.render();
    t.frame = clock.nsecsElapsed() / 1e6;
    return t;
}

// One drag through path while previews build on a worker: adds each frame time, and the time from
// a new target to its preview on screen; waits for the last preview and lets go without a drop.
// With a pace, a move starts every paceMs at most, events handled in between, as a pointer moves.
template <class Layer, class KeyOf>
void dragWithPreviews(Stage& stage, Layer* layer, QPointF from, const std::vector<QPointF>& path, KeyOf keyOf,
                      std::vector<double>& frames, std::vector<double>& latencies, double paceMs = 0) {
    layer->press(*layer->handleAt(from), from);
    QElapsedTimer sinceKey;
    auto lastKey = keyOf(*layer);
    for (QPointF p : path) {
        QElapsedTimer pace;
        pace.start();
        frames.push_back(timedMove(stage, layer, p).frame);
        if (keyOf(*layer) != lastKey) {
            // A new preview reached the screen.
            if (sinceKey.isValid()) latencies.push_back(sinceKey.nsecsElapsed() / 1e6);
            lastKey = keyOf(*layer);
        }
        if (layer->preview().busy() && !sinceKey.isValid()) sinceKey.start();
        if (!layer->preview().busy()) sinceKey.invalidate();
        while (pace.nsecsElapsed() < paceMs * 1e6) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The last target's preview, waited for.
    QElapsedTimer wait;
    wait.start();
    while (layer->preview().busy() && wait.elapsed() < 5000) QCoreApplication::processEvents();
    layer->abandon();
}

} // namespace tarlo::bench
