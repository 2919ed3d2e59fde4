// A document whose sidecar holds 10^3 to 10^5 card comments on one flowchart, written before
// elements were recorded: opening it (sidecar read, re-anchoring, the cards' frames, records made
// under each pin, the pins), the agent's state reply (one context line per comment), one edit of
// a comment's text and one pin moved (the pins follow), and the whole-document image with its pins.
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentRender.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/document/DocumentSession.h"
#include "app/shell/CommentCommands.h"
#include "app/shell/ControlCommands.h"
#include "bench/BenchApplication.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

const std::string kDocument = "# Plan\n\nThe steps of a release.\n\n```mermaid\nflowchart TB\n"
                              "A[Collect] --> B[Check]\nB -->|yes| C[Build]\nB -->|no| D[Report]\n"
                              "C --> E[Test]\nE --> F[Ship]\nD --> A\nF --> G[Announce]\n```\n";

// count comments spread over the card in a grid of unit points, some on elements, some between.
std::string sidecar(size_t count) {
    std::vector<Comment> comments;
    comments.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        std::string id = "00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n;
        QPointF unit(0.05 + 0.9 * double(i % 37) / 36, 0.05 + 0.9 * double(i / 37 % 53) / 52);
        comments.push_back(
            Comment{id, int64_t(i + 1), {0, 0}, "Why?", std::nullopt, CommentBlockAnchor{1, unit}});
    }
    return encodeComments(comments);
}

// The document open as a window shows it: its store loaded and bound to a canvas and its pins.
struct Opened {
    explicit Opened(const std::string& path, const TarloDocument& document) {
        store.load(path);
        store.resolveAnchors(document);
        canvas = std::make_unique<DocumentCanvas>(&root, nullptr);
        canvas->setDocument(document);
        canvas->setCommentStore(&store);
        pins = std::make_unique<CommentLayer>(&store, true, &root);
        pins->setCardFrames(&canvas->cardFrames());
    }
    CommentStore store;
    QGraphicsRectItem root;
    std::unique_ptr<DocumentCanvas> canvas;
    std::unique_ptr<CommentLayer> pins;
};

struct Fixture {
    explicit Fixture(size_t count) {
        bench::ensureApplication("bench_app_comment_scale");
        path = dir.filePath("plan.tarlo.md").toStdString();
        writeFileAtomically(path, kDocument);
        bytes = sidecar(count);
        writeFileAtomically(CommentStore::sidecarPath(path), bytes);
        document = Tarlo::parse(kDocument);
    }
    // Back to the older file, so that each open records the elements afresh.
    void reset() const { writeFileAtomically(CommentStore::sidecarPath(path), bytes); }
    QTemporaryDir dir;
    std::string path, bytes;
    TarloDocument document;
};

void BM_OpenWithComments(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    size_t pins = 0;
    for (auto _ : state) {
        Opened opened(f.path, f.document);
        pins = opened.pins->pins().size();
        state.PauseTiming();
        CommentStore::waitForSaved();
        f.reset();
        state.ResumeTiming();
    }
    state.counters["pins drawn"] = double(pins);
    state.counters["sidecar MB"] = double(f.bytes.size()) / 1e6;
}
BENCHMARK(BM_OpenWithComments)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_StateReplyComments(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    WindowAgent agent;
    agent.documentPath = f.path;
    agent.document = std::make_shared<TarloDocument>(f.document);
    agent.commentStore = &opened.store;
    size_t bytes = 0;
    for (auto _ : state) bytes = ControlCommands::commentsText(agent)->size();
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_StateReplyComments)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// Where every pin stands and which are drawn, as the pins of a shown document follow a change.
void BM_ShownPins(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    size_t shown = 0;
    for (auto _ : state) shown = shownPins(opened.store, true).size();
    state.counters["pins drawn"] = double(shown);
}
BENCHMARK(BM_ShownPins)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// The drawn pins painted once, as the first frame of the window paints them.
void BM_PaintPins(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    std::vector<ShownPin> shown = shownPins(opened.store, true);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.scale(0.8, 0.8);
        for (const auto& [comment, center] : shown)
            paintCommentBadge(painter, center, comment->number, comment->isLost());
    }
    state.counters["pins drawn"] = double(shown.size());
}
BENCHMARK(BM_PaintPins)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_EditOneCommentText(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    std::string id = opened.store.comments().front().id;
    opened.store.setText("first edit", id); // the first save after opening encodes every comment
    CommentStore::waitForSaved();
    QCoreApplication::processEvents(); // the pins' pending pass: from here on, only the edit's work
    int i = 0;
    for (auto _ : state) {
        opened.store.setText("edit " + std::to_string(++i), id);
        state.PauseTiming();
        CommentStore::waitForSaved();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditOneCommentText)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// A key typed in one comment until the sidecar holding it is on disk (the edit, the look whether
// another program changed the file, the write).
void BM_CommentKeyToDisk(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    std::string id = opened.store.comments().front().id;
    opened.store.setText("first edit", id);
    CommentStore::waitForSaved();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        opened.store.setText("edit " + std::to_string(++i), id);
        CommentStore::waitForSaved();
        state.PauseTiming();
        QCoreApplication::processEvents(); // the save's outcome and the watcher's notice
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommentKeyToDisk)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The agent's "comment list --all": every comment with its state, line and place.
void BM_CommentListReply(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = CommentCommands::commentsArray(opened.store, f.document, f.path, true).size();
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_CommentListReply)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// One pin dropped at another place on its card, back and forth.
void BM_MoveOnePin(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    Opened opened(f.path, f.document);
    const Comment& first = opened.store.comments().front();
    std::string id = first.id;
    QPointF at = opened.store.pinPoint(first, true).value_or(first.point);
    opened.store.move(id, at, PointAnchorPolicy::containingCard);
    CommentStore::waitForSaved();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        opened.store.move(id, at + QPointF(++i % 2 ? 7 : 0, 0), PointAnchorPolicy::containingCard);
        state.PauseTiming();
        CommentStore::waitForSaved();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveOnePin)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// One key typed in the source pane of the open document, until the document's file holds it (the
// autosave pause set to nothing) and its comments have followed the new parse: arg 0 types in the
// paragraph before the diagram, whose card every comment is on; arg 1 in a label of the diagram
// itself. The sidecar's write that follows is not timed.
void BM_TypedKeyToDisk(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    DocumentBuffer::setAutosaveDelay(0);
    DocumentSession session(f.path);
    session.setPaneOpenQuery([] { return true; });
    QGraphicsRectItem root;
    DocumentCanvas canvas(&root, nullptr);
    canvas.setCommentStore(session.comments());
    CommentLayer pins(session.comments(), true, &root);
    pins.setCardFrames(&canvas.cardFrames());
    int parses = 0;
    QObject::connect(&session, &DocumentSession::documentChanged, [&] {
        if (session.document()) canvas.setDocument(session.document());
        ++parses;
    });
    session.start();
    session.buffer()->seedEditorFromDisk();
    CommentStore::waitForSaved();
    QCoreApplication::processEvents();
    const bool inDiagram = state.range(1) == 1;
    const std::string at = inDiagram ? "G[Announce" : "The steps of a release";
    std::string text = kDocument;
    std::vector<double> onDisk, followed;
    for (auto _ : state) {
        text.insert(text.find(at) + at.size(), "x");
        const int before = parses;
        QElapsedTimer t;
        t.start();
        session.buffer()->typeInPane(text);
        session.buffer()->editorTextDidChange(text); // as the pane hands it on
        std::optional<double> disk, comments;
        while ((!disk || !comments) && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!disk && readFile(f.path) == text) disk = double(t.nsecsElapsed()) / 1e6;
            if (!comments && parses > before) comments = double(t.nsecsElapsed()) / 1e6;
        }
        onDisk.push_back(disk.value_or(60000));
        followed.push_back(comments.value_or(60000));
        state.PauseTiming();
        CommentStore::waitForSaved(); // the sidecar's write, before the next key
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["key_to_disk_max_ms"] = *std::max_element(onDisk.begin(), onDisk.end());
    state.counters["key_to_comments_followed_max_ms"] = *std::max_element(followed.begin(), followed.end());
    session.stop();
    DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
}
BENCHMARK(BM_TypedKeyToDisk)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A sidecar of 10^5 or 10^6 card comments as the app writes them, each with its author, time and
// records (its block told from copies, the element under its pin), read as opening does.
void BM_ReadRecordedSidecar(benchmark::State& state) {
    std::vector<Comment> comments;
    comments.reserve(size_t(state.range(0)));
    for (int64_t i = 0; i < state.range(0); ++i) {
        std::string n = std::to_string(i);
        Comment c{"00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n,
                  i + 1,
                  {412.5, 96.25},
                  "Why is this step here?",
                  std::nullopt,
                  CommentBlockAnchor{1, {0.25, 0.5}}};
        c.author = "Reviewer Jo";
        c.time = "2026-12-17T07:05:00Z";
        c.placedOn = CommentPlacement{"plan.tarlo.md",
                                      BlockFingerprint{"flowchart", ~0ull / 3, ~0ull / 5, ~0ull / 7, 0, 1}};
        c.placedOn->element = CommentElement{SourceTarget{SourceTarget::Edge{"B", "C", 0}},
                                             {},
                                             {3.5, -4},
                                             "[B->C \"yes\"]",
                                             ElementSiblings{{"yes"}, 0, 1, 2}};
        comments.push_back(std::move(c));
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath("plan.tarlo.comments.json").toStdString();
    const std::string bytes = encodeComments(comments);
    comments = {};
    writeFileAtomically(path, bytes);
    for (auto _ : state)
        if (readCommentSidecar(path).comments.size() != size_t(state.range(0)))
            state.SkipWithError("not read");
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.counters["bytes_per_comment"] = double(bytes.size()) / double(state.range(0));
}
BENCHMARK(BM_ReadRecordedSidecar)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_WholeDocumentImage(benchmark::State& state) {
    Fixture f(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderDocumentImage(f.document, CardEnvironment{}, 1, f.path));
}
BENCHMARK(BM_WholeDocumentImage)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace
