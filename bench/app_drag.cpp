// Drag layers on large diagrams, offscreen, a 1280 x 800 view rendered into an image after every
// pointer move: the frame times of a node drag (p95 and the first frame, which hides the node
// from the card's drawing), of an edge-end retarget and a message drag while their previews
// build on a worker (with the time from a new drop target to its preview on screen), and a
// reparent drop from release to new bytes on disk.
#include "app/canvas/DiagramCard.h"
#include "app/document/DocumentSession.h"
#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/SequenceDragLayer.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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
    static char name[] = "bench_app_drag";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// 500 nodes in 25 groups of 20, chained; hub links to 20 nodes across the groups.
std::string groupedFlowchart() {
    std::string text = "```mermaid\nflowchart LR\n";
    for (int g = 0; g < 25; ++g) {
        text += "  subgraph g" + std::to_string(g) + "\n";
        for (int i = 0; i < 20; ++i) {
            int n = g * 20 + i;
            text += "    n" + std::to_string(n) + "[Node " + std::to_string(n) + "]\n";
        }
        text += "  end\n";
    }
    for (int n = 0; n + 1 < 500; ++n)
        if (n % 20 != 19) text += "  n" + std::to_string(n) + " --> n" + std::to_string(n + 1) + "\n";
    for (int k = 0; k < 20; ++k) text += "  hub((Hub)) --> n" + std::to_string(k * 25 + 3) + "\n";
    return text + "```\n";
}

std::string classes() {
    std::string text = "```mermaid\nclassDiagram\n";
    for (int i = 0; i < 500; ++i) text += "class C" + std::to_string(i) + "\n";
    for (int i = 0; i + 1 < 500; i += 2)
        text += "C" + std::to_string(i) + " --> C" + std::to_string(i + 1) + "\n";
    return text + "```\n";
}

std::string messages() {
    std::string text = "```mermaid\nsequenceDiagram\n";
    const char* p[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 500; ++i)
        text += std::string(p[i % 4]) + "->>" + p[(i + 1) % 4] + ": message " + std::to_string(i) + "\n";
    return text + "```\n";
}

std::string reparentFlowchart() {
    std::string text = "# Drop\n\n```mermaid\nflowchart TD\n";
    for (int g = 0; g < 5; ++g) {
        text += "  subgraph g" + std::to_string(g) + "\n";
        for (int i = 0; i < 18; ++i) text += "    n" + std::to_string(g * 18 + i) + "[Step]\n";
        text += "  end\n";
    }
    for (int i = 90; i < 100; ++i) text += "  n" + std::to_string(i) + "[Loose]\n";
    for (int i = 0; i + 1 < 100; ++i)
        text += "  n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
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
    // Shows the part of the card around p (diagram units) at scale 1.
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
    state.counters["first_ms"] = frames.empty() ? 0 : frames.front();
    state.counters["frames"] = static_cast<double>(frames.size());
}

void BM_NodeDragFrames(benchmark::State& state) {
    ensureApplication();
    Stage stage(groupedFlowchart());
    auto* layer = stage.card->dragLayer<NodeDragLayer>();
    const LaidOutNode* hub = nullptr;
    for (const LaidOutNode& n : stage.card->laidOut()->nodes)
        if (n.id == "hub") hub = &n;
    Point c{hub->frame.origin.x + hub->frame.size.width / 2,
            hub->frame.origin.y + hub->frame.size.height / 2};
    stage.centreOn(c);
    stage.render();
    QElapsedTimer idle;
    idle.start();
    stage.render();
    state.counters["idle_frame_ms"] = idle.nsecsElapsed() / 1e6;
    std::vector<double> frames, moveMs, eventMs;
    for (auto _ : state) {
        QPointF at(c.x, c.y);
        layer->press(*layer->handleAt(at), at);
        for (int i = 1; i <= 60; ++i) {
            QElapsedTimer clock;
            clock.start();
            layer->moveTo(at + QPointF(i * 3, i * 2));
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
    state.counters["move_p50_ms"] = percentile(moveMs, 0.5);
    state.counters["events_p50_ms"] = percentile(eventMs, 0.5);
}
BENCHMARK(BM_NodeDragFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// Moves through points while previews build; frame times and new-target-to-preview latency.
template <class Layer, class KeyOf>
void dragWithPreviews(benchmark::State& state, Stage& stage, Layer* layer, QPointF from,
                      const std::vector<QPointF>& path, KeyOf keyOf) {
    std::vector<double> frames, latencies;
    for (auto _ : state) {
        layer->press(*layer->handleAt(from), from);
        QElapsedTimer sinceKey;
        auto lastKey = keyOf(*layer);
        for (QPointF p : path) {
            QElapsedTimer clock;
            clock.start();
            layer->moveTo(p);
            QCoreApplication::processEvents();
            stage.render();
            frames.push_back(clock.nsecsElapsed() / 1e6);
            if (keyOf(*layer) != lastKey) {
                // A new preview reached the screen.
                if (sinceKey.isValid()) latencies.push_back(sinceKey.nsecsElapsed() / 1e6);
                lastKey = keyOf(*layer);
            }
            if (layer->preview().busy() && !sinceKey.isValid()) sinceKey.start();
            if (!layer->preview().busy()) sinceKey.invalidate();
        }
        // The last target's preview, waited for.
        QElapsedTimer wait;
        wait.start();
        while (layer->preview().busy() && wait.elapsed() < 5000) QCoreApplication::processEvents();
        layer->abandon();
    }
    report(state, frames);
    state.counters["key_to_preview_ms"] = percentile(latencies, 0.5);
    state.counters["key_to_preview_p95_ms"] = percentile(latencies, 0.95);
}

void BM_RetargetFrames(benchmark::State& state) {
    ensureApplication();
    Stage stage(classes());
    auto* layer = stage.card->dragLayer<EdgeEndDragLayer>();
    const LaidOutDiagram& laid = *stage.card->laidOut();
    const LaidOutEdge& e = laid.edges.at(0);
    QPointF from(e.path.back().x, e.path.back().y);
    stage.centreOn(e.path.back());
    std::vector<QPointF> path;
    // Across the classes near the edge, a few pixels per move.
    for (int i = 1; i <= 120; ++i) path.push_back(from + QPointF(i * 4.0, (i % 40) * 2.0));
    dragWithPreviews(state, stage, layer, from, path,
                     [](const EdgeEndDragLayer& l) { return l.preview().key(); });
}
BENCHMARK(BM_RetargetFrames)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_MessageDragFrames(benchmark::State& state) {
    ensureApplication();
    Stage stage(messages());
    auto* layer = stage.card->dragLayer<SequenceDragLayer>();
    const LaidOutEdge& e = stage.card->laidOut()->edges.at(20);
    QPointF from((e.path.front().x + e.path.back().x) / 2, e.path.front().y);
    stage.centreOn(e.path.front());
    std::vector<QPointF> path;
    for (int i = 1; i <= 120; ++i) path.push_back(from + QPointF(0, i * 3.0));
    dragWithPreviews(state, stage, layer, from, path,
                     [](const SequenceDragLayer& l) { return l.preview().key(); });
}
BENCHMARK(BM_MessageDragFrames)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ReparentDropReleaseToBytes(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    std::string path = dir.filePath("drop.tarlo.md").toStdString();
    std::string original = reparentFlowchart();
    for (auto _ : state) {
        writeFileAtomically(path, original);
        DocumentSession session(path);
        session.start();
        DiagramCard card(0);
        card.setDiagram(session.document()->diagrams().at(0));
        card.setEditing(session.channel(), CanvasEditCapabilities::all(), false);
        QObject::connect(&session, &DocumentSession::documentChanged, &card, [&] {
            if (session.document()) card.setDiagram(session.document()->diagrams().at(0));
        });
        auto* layer = card.dragLayer<NodeDragLayer>();
        const LaidOutDiagram& laid = *card.laidOut();
        const LaidOutNode* loose = nullptr;
        for (const LaidOutNode& n : laid.nodes)
            if (n.id == "n95") loose = &n;
        Rect g{};
        for (const LaidOutGroup& group : laid.groups)
            if (group.id == "g2") g = group.frame;
        // The node's centre ends inside g2, near its bottom corner.
        QPointF from(loose->frame.origin.x + loose->frame.size.width / 2,
                     loose->frame.origin.y + loose->frame.size.height / 2);
        QPointF into(g.origin.x + 4, g.origin.y + g.size.height - 4);
        layer->press(*layer->handleAt(from), from);
        layer->moveTo(from + QPointF(5, 5));
        layer->moveTo(into);
        QElapsedTimer wait;
        wait.start();
        while (!layer->hidesDrawing() && wait.elapsed() < 5000) QCoreApplication::processEvents();
        state.counters["previewed"] = layer->hidesDrawing() ? 1 : 0;
        QElapsedTimer clock;
        clock.start();
        layer->release(into);
        while (readFile(path) == original && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        std::string written = readFile(path);
        state.counters["moved_into_group"] =
            written.find("subgraph g2\n    n95") != std::string::npos ? 1 : 0;
        session.stop();
    }
}
BENCHMARK(BM_ReparentDropReleaseToBytes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
