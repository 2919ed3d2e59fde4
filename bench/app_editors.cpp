// The text surfaces' figures. Key to painted frame: a key press into the prose editor holding a
// 3,000-character block, and into the source pane holding 10,000 lines, each followed by a paint
// of the widget into an image (p95 target 8 ms). A terminal fed `seq 1 1000000` from a real pty,
// timed until the last number shows, with the paints it made (target under 2 s, one paint per
// 16 ms at most). Prose that froze before: 20,000 nested quotes and a 5 MB paragraph, styled
// and laid out, and the first paint of a card whose 5 MB block is styled on a worker. A
// 10,000-line paragraph: styled and laid out, and the wait for the workers once its card goes,
// as the app's end waits (target under 1 s). A key into the source pane on a 1 MB line (target
// 16 ms), and on a 1 MB line of emoji, CJK and combining marks (target 50 ms). A prose edit
// opened by a double click in a card holding 1 MB of paragraphs, and in a 10,000-line paragraph:
// from the click until the editor has taken a key, then keys into it (targets: a fraction of a
// second to open, 16 ms a key).
#include "app/canvas/ProseCard.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/ProseMarkdownStyler.h"
#include "app/editors/ProseTextView.h"
#include "app/editors/TarloEditorPane.h"
#include "app/editors/TerminalSession.h"
#include "bench/BenchApplication.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace tarlo;

namespace {

// Never destroyed: tearing a function-static application down at exit crashes in Qt's input
// devices.
void report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[size_t(double(ms.size() - 1) * 0.95)];
    state.counters["max_ms"] = ms.back();
}

// One key into a widget, then the widget painted as a frame: all of it, or the frame's height
// around the caret of a text edit taller than the frame (a view shows no more of it).
double keyToFrame(QWidget& widget, QImage& frame) {
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::processEvents();
    QPainter p(&frame);
    auto* edit = qobject_cast<QTextEdit*>(&widget);
    if (edit && widget.height() > frame.height()) {
        QRect shown(0, edit->cursorRect().center().y() - frame.height() / 2, widget.width(), frame.height());
        widget.render(&p, -shown.topLeft(), shown);
    } else {
        widget.render(&p);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_ProseKeyToFrame(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    std::string block;
    while (block.size() < 3000) block += "Some **prose** with `code` and a [link](x.md) in it. ";
    ProseTextView view(QString::fromStdString(block), ColorScheme::light, 660);
    view.resize(660, int(view.contentHeight()));
    view.moveCursor(QTextCursor::End);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(keyToFrame(view, frame));
    report(state, ms);
}
BENCHMARK(BM_ProseKeyToFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

// Keys into the source pane on the document write makes, typed at offset (the end: -1).
void sourceKeysToFrames(benchmark::State& state, const std::function<void(std::ofstream&)>& write,
                        int offset) {
    bench::ensureApplication("bench_app_editors");
    QTemporaryDir dir;
    std::string path = dir.filePath("s.md").toStdString();
    {
        std::ofstream out(path);
        write(out);
    }
    DocumentBuffer buffer(path);
    buffer.load();
    buffer.seedEditorFromDisk();
    EditorPositionBox position;
    TarloEditorPane pane(&buffer, &position, ColorScheme::dark);
    pane.resize(600, 800);
    QTextCursor at(pane.document());
    if (offset < 0)
        at.movePosition(QTextCursor::End);
    else
        at.setPosition(offset);
    pane.setTextCursor(at);
    pane.centerCursor();
    QImage frame(pane.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(keyToFrame(*pane.viewport(), frame));
    report(state, ms);
    buffer.stop();
}

void BM_SourceKeyToFrame(benchmark::State& state) {
    sourceKeysToFrames(
        state,
        [](std::ofstream& out) {
            out << "# Doc\n\n```mermaid\nflowchart LR\n";
            for (int i = 0; i < 10000; ++i)
                out << "n" << i << "[Node " << i << "] --> n" << i + 1 << " %% note\n";
            out << "```\n";
        },
        -1);
}
BENCHMARK(BM_SourceKeyToFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_TerminalSeqMillion(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    for (auto _ : state) {
        TarloTerminalView view;
        view.resize(800, 480);
        view.show();
        TerminalLaunch launch{
            "/bin/sh", {"-c", "seq 1 1000000"}, {"TERM=xterm-256color", "PATH=/usr/bin:/bin"}, ""};
        QElapsedTimer t;
        t.start();
        view.start(launch);
        while (!view.screenText().contains("1000000") && t.elapsed() < 30000)
            QCoreApplication::processEvents();
        state.counters["seconds"] = double(t.nsecsElapsed()) / 1e9;
        QCoreApplication::processEvents();
        state.counters["paints"] = view.paintCount();
        state.counters["ms_per_paint"] = double(t.elapsed()) / std::max(1, view.paintCount());
        view.terminate();
    }
}
BENCHMARK(BM_TerminalSeqMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProseThatFroze(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    std::string markdown = std::string(20000, '>') + " deep\n";
    if (state.range(0) == 1) {
        markdown.clear();
        while (markdown.size() < 5'000'000) markdown += "word ";
    }
    for (auto _ : state) {
        auto doc = ProseMarkdownStyler::render(markdown, ColorScheme::light);
        doc->setTextWidth(660);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
    }
}
BENCHMARK(BM_ProseThatFroze)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string longParagraph(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "Line " + std::to_string(i) + " of one long paragraph, no blank line\n";
    return text;
}

void BM_LongParagraphStyling(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    std::string markdown = longParagraph(10000);
    for (auto _ : state) {
        auto doc = ProseMarkdownStyler::render(markdown, ColorScheme::light);
        doc->setTextWidth(660);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
    }
}
BENCHMARK(BM_LongParagraphStyling)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the card going (its window closed) until no worker is busy any more.
void BM_QuitWhileStyling(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    std::string markdown = longParagraph(10000);
    QThreadPool& workers = ProseCard::stylingWorkers();
    for (auto _ : state) {
        state.PauseTiming();
        workers.waitForDone();
        auto scene = std::make_unique<QGraphicsScene>();
        auto* card = new ProseCard(0);
        scene->addItem(card);
        card->setProse(markdown, 1);
        while (workers.activeThreadCount() == 0) QThread::yieldCurrentThread();
        state.ResumeTiming();
        scene.reset();
        workers.waitForDone();
    }
}
BENCHMARK(BM_QuitWhileStyling)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SourceKeyOnLongLine(benchmark::State& state) {
    sourceKeysToFrames(
        state,
        [](std::ofstream& out) {
            out << "# Doc\n\n![chart](data:image/png;base64,";
            const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            uint32_t x = 12345;
            for (int i = 0; i < 1'000'000; ++i) out << digits[(x = x * 1103515245 + 12345) >> 26];
            out << ")\n\nThe end.\n";
        },
        40);
}
BENCHMARK(BM_SourceKeyOnLongLine)->Iterations(100)->Unit(benchmark::kMillisecond);

// The same key on a 1 MB line of CJK, joined emoji, flags and letters under combining marks,
// the graphemes that make shaping slow (target 50 ms).
void BM_SourceKeyOnEmojiLine(benchmark::State& state) {
    sourceKeysToFrames(
        state,
        [](std::ofstream& out) {
            const char* pieces[] = {"\u6f22\u5b57\u304b\u306a", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                    "\U0001F1EF\U0001F1F5",     "e\u0301\u0327",
                                    "\U0001F44D\U0001F3FD",     " "};
            out << "# Doc\n\n";
            size_t written = 0;
            for (size_t i = 0; written < 1'000'000; ++i) {
                std::string piece = pieces[i % std::size(pieces)];
                out << piece;
                written += piece.size();
            }
            out << "\n\nThe end.\n";
        },
        40);
}
BENCHMARK(BM_SourceKeyOnEmojiLine)->Iterations(100)->Unit(benchmark::kMillisecond);

// The main thread's share of a card on a 5 MB paragraph: made, painted once (the block styles on a worker).
void BM_HugeBlockFirstPaint(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    std::string block;
    while (block.size() < 5'000'000) block += "word ";
    for (auto _ : state) {
        QGraphicsScene scene;
        auto* card = new ProseCard(0);
        scene.addItem(card);
        card->setProse(block, 1);
        QImage frame(800, 600, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        scene.render(&p);
        state.PauseTiming();
        card->waitForDocument();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HugeBlockFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

// A heading, then paragraphs to about 1 MB (the kind: 0), or one paragraph of 10,000 lines (1).
std::string proseRun(int kind) {
    if (kind == 1) return longParagraph(10000);
    std::string text = "# Notes\n";
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += "\nParagraph " + std::to_string(i) +
                " has **some** words, a `span` and a [link](x.md) to read through.\n";
    return text;
}

// The click lands on a word in the middle of the card; the key goes to the editor it opened.
void BM_ProseEditOpens(benchmark::State& state) {
    bench::ensureApplication("bench_app_editors");
    std::string markdown = proseRun(int(state.range(0)));
    QGraphicsScene scene;
    auto* card = new ProseCard(0);
    scene.addItem(card);
    CanvasEditChannel channel;
    channel.send = [](const CanvasEdit&) {};
    card->setEditing(&channel, CanvasEditCapabilities::all());
    card->setProse(markdown, 1);
    card->waitForDocument();
    QImage frame(int(card->size().width()), 800, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> keys;
    for (auto _ : state) {
        QPointF middle(40, card->size().height() / 2);
        QElapsedTimer t;
        t.start();
        QGraphicsSceneMouseEvent click(QEvent::GraphicsSceneMouseDoubleClick);
        click.setButton(Qt::LeftButton);
        click.setButtons(Qt::LeftButton);
        click.setPos(middle);
        click.setScenePos(card->mapToScene(middle));
        scene.sendEvent(card, &click);
        if (!card->editor()) state.SkipWithError("no editor opened");
        if (!card->editor()) break;
        keyToFrame(*card->editor(), frame);
        state.counters["open_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        for (int i = 0; i < 50; ++i) keys.push_back(keyToFrame(*card->editor(), frame));
        card->cancelEdit();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, keys);
}
BENCHMARK(BM_ProseEditOpens)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
