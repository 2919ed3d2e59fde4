// Drag layers on large diagrams, offscreen, a 1280 x 800 view rendered into an image after every
// pointer move: the frame times of a node and a group drag (p95 and the first frame, which hides
// the element from the card's drawing), of an edge-end retarget, a message and a participant drag
// while their previews build on a worker, moved at a pointer's pace (with the time from a new drop
// target to its preview on screen), and a reparent drop from release to new bytes on disk. first_ms is the
// first drag's first frame, first_p50_ms the median over every drag of the frame that takes the element up
// (of a previewed drag: the slowest of its first ten frames).
#include "bench/OffscreenFrames.h"

#include "app/canvas/DiagramCard.h"
#include "app/document/DocumentSession.h"
#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/GroupDragLayer.h"
#include "app/drag/LivePreview.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/SequenceDragLayer.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/layout/DragSolver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace tarlo;
using namespace tarlo::bench;

namespace {

// Shows the view until the card has drawn every part of it at the settled scale: a frame right
// after a scroll draws what a frame's budget allows and sharpens the rest on later frames, which
// a drag's first frame must not be charged with.
void settle(Stage& stage) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        stage.render();
    }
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

void BM_NodeDragFrames(benchmark::State& state) {
    ensureApplication("bench_app_drag");
    Stage stage(groupedFlowchart());
    auto* layer = stage.card->dragLayer<NodeDragLayer>();
    const LaidOutNode* hub = nullptr;
    for (const LaidOutNode& n : stage.card->laidOut()->nodes)
        if (n.id == "hub") hub = &n;
    Point c{hub->frame.origin.x + hub->frame.size.width / 2,
            hub->frame.origin.y + hub->frame.size.height / 2};
    stage.centreOn(c);
    settle(stage);
    QElapsedTimer idle;
    idle.start();
    stage.render();
    state.counters["idle_frame_ms"] = idle.nsecsElapsed() / 1e6;
    std::vector<double> frames, moveMs, eventMs, firsts;
    for (auto _ : state) {
        QPointF at(c.x, c.y);
        layer->press(*layer->handleAt(at), at);
        bool taken = false;
        for (int i = 1; i <= 60; ++i) {
            MoveTimes t = timedMove(stage, layer, at + QPointF(i * 3, i * 2));
            frames.push_back(t.frame);
            moveMs.push_back(t.moved);
            eventMs.push_back(t.events - t.moved);
            if (!taken && !layer->hiddenIDs().empty()) firsts.push_back(t.frame);
            taken = !layer->hiddenIDs().empty();
        }
        layer->abandon();
        stage.render();
    }
    reportFrames(state, frames);
    state.counters["first_ms"] = frames.empty() ? 0 : frames.front();
    state.counters["first_p50_ms"] = percentile(firsts, 0.5);
    state.counters["first_max_ms"] = firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end());
    state.counters["move_p50_ms"] = percentile(moveMs, 0.5);
    state.counters["events_p50_ms"] = percentile(eventMs, 0.5);
}
BENCHMARK(BM_NodeDragFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// A group of 20 in the middle of the grouped flowchart, taken by its grab strip and moved.
void BM_GroupDragFrames(benchmark::State& state) {
    ensureApplication("bench_app_drag");
    Stage stage(groupedFlowchart());
    auto* layer = stage.card->dragLayer<GroupDragLayer>();
    const LaidOutDiagram& laid = *stage.card->laidOut();
    std::unordered_map<std::string, Rect> frames;
    for (const LaidOutNode& n : laid.nodes) frames.emplace(n.id, n.frame);
    const LaidOutGroup* group = nullptr;
    for (const LaidOutGroup& g : laid.groups)
        if (g.id == "g12") group = &g;
    Rect strip = InteractionGeometry::groupGrabStrip(*group, frames);
    QPointF at(strip.origin.x + strip.size.width / 2, strip.origin.y + strip.size.height / 2);
    stage.centreOn({at.x(), at.y()});
    settle(stage);
    std::vector<double> all, firsts;
    for (auto _ : state) {
        layer->press(*layer->handleAt(at), at);
        bool taken = false;
        for (int i = 1; i <= 60; ++i) {
            double frame = timedMove(stage, layer, at + QPointF(i * 3, i * 2)).frame;
            all.push_back(frame);
            if (!taken && !layer->hiddenIDs().empty()) firsts.push_back(frame);
            taken = !layer->hiddenIDs().empty();
        }
        layer->abandon();
        stage.render();
    }
    reportFrames(state, all);
    state.counters["first_p50_ms"] = percentile(firsts, 0.5);
    state.counters["first_max_ms"] = firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end());
}
BENCHMARK(BM_GroupDragFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// Frame times and new-target-to-preview latency of paced drags through path while previews build.
template <class Layer, class KeyOf>
void measurePreviewDrag(benchmark::State& state, Stage& stage, Layer* layer, QPointF from,
                        const std::vector<QPointF>& path, KeyOf keyOf) {
    settle(stage);
    std::vector<double> frames, latencies, firsts;
    for (auto _ : state) {
        size_t before = frames.size();
        // A move every 8 ms: a drag run flat out ends before its first preview is built.
        dragWithPreviews(stage, layer, from, path, keyOf, frames, latencies, 8);
        // The slowest of the drag's first ten frames: the element is taken up and its first
        // preview lands among them.
        firsts.push_back(*std::max_element(frames.begin() + static_cast<std::ptrdiff_t>(before),
                                           frames.begin() + static_cast<std::ptrdiff_t>(before + 10)));
        stage.render();
    }
    reportFrames(state, frames);
    state.counters["first_ms"] = frames.empty() ? 0 : frames.front();
    state.counters["first_p50_ms"] = percentile(firsts, 0.5);
    state.counters["key_to_preview_ms"] = percentile(latencies, 0.5);
    state.counters["key_to_preview_p95_ms"] = percentile(latencies, 0.95);
    state.counters["previews"] = static_cast<double>(latencies.size());
}

void BM_RetargetFrames(benchmark::State& state) {
    ensureApplication("bench_app_drag");
    Stage stage(classes());
    auto* layer = stage.card->dragLayer<EdgeEndDragLayer>();
    const LaidOutDiagram& laid = *stage.card->laidOut();
    const LaidOutEdge& e = laid.edges.at(0);
    QPointF from(e.path.back().x, e.path.back().y);
    stage.centreOn(e.path.back());
    std::vector<QPointF> path;
    // Across the classes near the edge, a few pixels per move.
    for (int i = 1; i <= 120; ++i) path.push_back(from + QPointF(i * 4.0, (i % 40) * 2.0));
    measurePreviewDrag(state, stage, layer, from, path,
                       [](const EdgeEndDragLayer& l) { return l.preview().key(); });
}
BENCHMARK(BM_RetargetFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MessageDragFrames(benchmark::State& state) {
    ensureApplication("bench_app_drag");
    Stage stage(messages());
    auto* layer = stage.card->dragLayer<SequenceDragLayer>();
    const LaidOutEdge& e = stage.card->laidOut()->edges.at(20);
    QPointF from((e.path.front().x + e.path.back().x) / 2, e.path.front().y);
    stage.centreOn(e.path.front());
    std::vector<QPointF> path;
    for (int i = 1; i <= 120; ++i) path.push_back(from + QPointF(0, i * 3.0));
    measurePreviewDrag(state, stage, layer, from, path,
                       [](const SequenceDragLayer& l) { return l.preview().key(); });
}
BENCHMARK(BM_MessageDragFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// The second of four participants over 500 messages, dragged across the others.
void BM_ParticipantDragFrames(benchmark::State& state) {
    ensureApplication("bench_app_drag");
    Stage stage(messages());
    auto* layer = stage.card->dragLayer<SequenceDragLayer>();
    const Lifeline* b = nullptr;
    for (const Lifeline& l : stage.card->laidOut()->lifelines)
        if (l.id == "B") b = &l;
    const Rect& head = b->headFrame;
    QPointF from(head.origin.x + head.size.width / 2, head.origin.y + head.size.height / 2);
    stage.centreOn({from.x(), from.y() + 300});
    std::vector<QPointF> path;
    for (int i = 1; i <= 120; ++i) path.push_back(from + QPointF(i * 4.0, 0));
    measurePreviewDrag(state, stage, layer, from, path,
                       [](const SequenceDragLayer& l) { return l.preview().key(); });
}
BENCHMARK(BM_ParticipantDragFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// A message preview's build on the worker (the edit's lines parsed and laid out), measuring afresh
// (0) or with the tables the drag's earlier previews filled (1).
void BM_MessagePreviewBuild(benchmark::State& state) {
    std::vector<std::string> body = bodyLines(Tarlo::parse(messages()).diagrams().at(0).rawSource);
    CachingTextMeasurer shared;
    if (state.range(0)) layoutPreview(body, shared);
    for (auto _ : state) {
        std::swap(body[2], body[3]);
        auto laid = state.range(0) ? layoutPreview(body, shared) : layoutPreview(body);
        benchmark::DoNotOptimize(laid);
    }
}
BENCHMARK(BM_MessagePreviewBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReparentDropReleaseToBytes(benchmark::State& state) {
    ensureApplication("bench_app_drag");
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
        waitForLayout(card);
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
        waitForWorkers();
        session.stop();
    }
}
BENCHMARK(BM_ReparentDropReleaseToBytes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
