/*
 * Checks how the blocks of a parsed document become cards on a pannable canvas, how gestures on
 * those cards become edits of the file, and what image and diagram cards show when they cannot
 * draw. Tests of edits go in a circle through CanvasOnFile: a gesture sends an edit down the
 * channel, the buffer applies it, and documentChanged hands the new document back to the canvas.
 * Other tests give parsed text straight to a DocumentCanvas, on a bare scene with no camera or on
 * an InfiniteCanvas of their own. Parsing, styling and image decoding may finish later on, so the
 * tests wait for a condition with the event loop running and only then check results.
 */
#include "app/canvas/DocumentCanvas.h"
#include "../../support/TempFiles.h"
#include "CanvasTestSupport.h"
#include "app/canvas/CanvasCard.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "app/devtools/PerfLog.h"
#include "app/document/DocumentBuffer.h"
#include "engine/Tarlo.h"
#include "engine/export/Linter.h"

#include <QPainter>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarlo {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::waitUntil;
using testing::writeBytes;

// Compares the two coordinates separately, so a failure says which one is off. A mismatch is
// recorded without stopping the caller, so a loop still reaches its remaining points.
void expectPoint(QPointF actual, QPointF expected) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
}

TEST(CanvasLayout, FramesStackBelowEveryEarlierCard) {
    using CanvasLayout::Item;
    // Origins here are without the canvas's padding. In the first case the gap between cards is
    // 30: 0 + 100 + 30 = 130, then 130 + 200 + 30 = 360, and the last card's height of 50 ends the
    // content at 410.
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<QPointF> origins;
        QSizeF size;
    } cases[] = {
        {"stacked only",
         {{{600, 100}, {}}, {{600, 200}, {}}, {{300, 50}, {}}},
         {{0, 0}, {0, 130}, {0, 360}},
         {600, 410}},
        {"a positioned card still pushes the stack",
         {{{600, 100}, {}}, {{400, 80}, QPointF(500, 0)}, {{660, 60}, {}}},
         {{0, 0}, {500, 0}, {0, 240}},
         {900, 300}},
        {"no cards", {}, {}, {0, 0}},
    };
    // In the second case the positioned card still takes up its slot in the stack, though it sits
    // elsewhere: 100 + 30 + 80 + 30 puts the third card at 240. Its right edge, 500 + 400, gives
    // the width of 900, and 240 + 60 gives the height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = CanvasLayout::frames(c.items);
        // Must stop the test on a mismatch, because the loop below uses the frame's index to read
        // origins.
        ASSERT_EQ(frames.size(), c.origins.size());
        for (size_t i = 0; i < frames.size(); ++i) expectPoint(frames[i].origin, c.origins[i]);
        EXPECT_EQ(CanvasLayout::size(frames), c.size);
    }
    // The shift brings the most negative coordinate of each axis to zero. The two may come from
    // different cards, here x from the first and y from the third, and a card without a position
    // has no say.
    EXPECT_EQ(CanvasLayout::originShift({QPointF(-120, 40), std::nullopt, QPointF(300, -50)}),
              QPointF(120, 50));
    // Positive positions give no shift: the content is never pulled back towards the origin.
    EXPECT_EQ(CanvasLayout::originShift({QPointF(10, 40)}), QPointF(0, 0));
    // A usable width is raised to at least 660. One that is absent, zero or infinite gives no real
    // bound, so 4000 stands in for it.
    EXPECT_EQ(CanvasLayout::measuringWidth(500), 660);
    EXPECT_EQ(CanvasLayout::measuringWidth(900), 900);
    EXPECT_EQ(CanvasLayout::measuringWidth(std::nullopt), 4000);
    EXPECT_EQ(CanvasLayout::measuringWidth(0), 4000);
    EXPECT_EQ(CanvasLayout::measuringWidth(std::numeric_limits<double>::infinity()), 4000);

    // The padded content of the second case fits at 1200 wide at scale 1.
    CanvasController camera;
    camera.setViewportSize({1200, 800});
    // The canvas pads its cards by 48 on each side, hence 96 on each axis.
    camera.setContentSize(QSizeF(900, 300) + QSizeF(96, 96));
    camera.fitOnFirstAppearance();
    EXPECT_EQ(camera.contentSize(), QSizeF(996, 396));
    // Centred across, (1200 - 996) / 2 = 102, but kept 20 from the top rather than centred down,
    // which would have given 202.
    EXPECT_EQ(camera.camera(), (CanvasCamera{1, {102, 20}}));
}

// Parses to three blocks that the tests address by index: prose 0, diagram 1, prose 2. One test
// also cuts this text at byte 20, just before the blank line ahead of the fence, so a change to
// the first lines has to move that number too.
const char* kPlan = "# Plan\n\nSome prose.\n\n```mermaid\nflowchart TD\n  A --> B\n```\n\nMore prose.\n";

// A canvas over a document file, its buffer's edits sent through the channel.
struct CanvasOnFile {
    // The order of these members matters. The path comes from the folder, and the canvas is built
    // from the view's root and camera, so each must follow what it uses. Destruction runs
    // backwards: the canvas goes before the view, and both go before the store, channel and stack
    // they were given.
    TempFolder tmp;
    std::string file;
    QUndoStack stack;
    // Created with the view as its parent, so nothing here deletes it.
    DocumentBuffer* buffer;
    CanvasEditChannel channel;
    CommentStore store;
    InfiniteCanvas view;
    DocumentCanvas canvas{view.contentRoot(), &view.camera()};

    CanvasOnFile(const std::string& text, const CanvasEditCapabilities& caps)
        : file(tmp.path("plan.tarlo.md")) {
        // The file has to exist before the buffer is made on it and loads it.
        writeBytes(file, text);
        buffer = new DocumentBuffer(file, &view);
        buffer->setUndoStack(&stack);
        buffer->load();
        // Closes the loop from card to file. The lambda keeps this object's address, so a fixture
        // must stay where it was constructed.
        channel.send = [this](const CanvasEdit& e) { buffer->applyCanvasEdit(e); };
        canvas.setCommentStore(&store);
        canvas.setEditing(&channel, caps);
        QObject::connect(buffer, &DocumentBuffer::documentChanged, &canvas,
                         [this] { canvas.setDocument(buffer->document()); });
        QObject::connect(&canvas, &DocumentCanvas::contentSizeChanged, &view,
                         &InfiniteCanvas::setContentSize);
        // The buffer loaded before documentChanged was connected, so the first document is handed
        // over by hand; later ones arrive through the signal.
        canvas.setDocument(buffer->document());
        view.resize(1000, 700);
        view.show();
        // Repeated once the view has its real size, so that the first view is worked out from both
        // the viewport and the content.
        view.setContentSize(canvas.contentSize());
    }
    // Goes from the card's own coordinates through the scene to the viewport, so the result
    // follows the camera's present scale and offset. Take it again after moving either the camera
    // or the card.
    QPointF onScreen(int block, QPointF inCard = {20, 20}) {
        return view.mapFromScene(canvas.card(block)->mapToScene(inCard));
    }
    // The distance is in screen points, not content units: at scale 2 a drag by (4, 2) moves the
    // card by (2, 1). The halfway point gives the gesture a move before its end.
    void dragCard(int block, QPointF by) {
        QPointF from = onScreen(block, {20, 8}); // on a prose card's pill too
        test::drag(view.viewport(), {from, from + by / 2, from + by});
    }
};

TEST(DocumentCanvas, DraggingAStackedCardWritesItsPositionUndoably) {
    CanvasOnFile f(kPlan, CanvasEditCapabilities::all());
    // At scale 1 the distance dragged on screen equals the distance in the content, so the numbers
    // below need no conversion.
    f.view.camera().apply({1, {0, 0}});
    ASSERT_TRUE(dynamic_cast<DiagramCard*>(f.canvas.card(1)));
    // The canvas's own frame registry says where the stacked card sat before the drag.
    std::optional<QRectF> before = f.canvas.cardFrames().outerFrame(1);
    ASSERT_TRUE(before);
    ASSERT_EQ(f.store.outerFrames().size(), 3u) << "the store reads the canvas's frames";
    // Frames include the padding of 48 while stored positions do not, so it comes off before the
    // drag is added. A frame at (48, 200) dragged by (10, 20) would be stored as (10, 172).
    QPointF dropped = before->topLeft() - QPointF(48, 48) + QPointF(10, 20);
    f.dragCard(1, {10, 20});
    // Two things have to settle: the edit reaches the undo stack, and the canvas forgets its
    // pending drop because the new document now carries the position. Reading the block before
    // that could find no position at all.
    ASSERT_TRUE(waitUntil([&] { return f.stack.count() == 1 && f.canvas.dropped().empty(); }))
        << readBytes(f.file);
    // The re-parse brought the stored position: the drop is done and the card stays there.
    const auto& stored = f.canvas.document().blocks[1].position();
    ASSERT_TRUE(stored);
    EXPECT_EQ(QPointF(stored->x, stored->y), dropped);
    EXPECT_TRUE(waitUntil([&] { return readBytes(f.file).find("card x=") != std::string::npos; }))
        << readBytes(f.file);
    EXPECT_EQ(f.canvas.card(1)->pos(), dropped + QPointF(48, 48));
    // Undo has to bring back the exact bytes, so the position lines added by the drop must vanish
    // without a trace, blank lines included.
    f.stack.undo();
    EXPECT_TRUE(waitUntil([&] { return readBytes(f.file) == kPlan; }));
}

TEST(DocumentCanvas, SmallDragsOfStackedCardsAndDisallowedDragsSendNothing) {
    {
        CanvasOnFile f(kPlan, CanvasEditCapabilities::all());
        f.view.camera().apply({1, {0, 0}});
        QPointF stacked = f.canvas.card(1)->pos();
        // About 2.24 points on screen, too short to count as a move, so the card returns to its
        // stacked place. Otherwise a slightly shaky click would pin a stacked card.
        f.dragCard(1, {2, 1});
        EXPECT_EQ(f.stack.count(), 0);
        EXPECT_EQ(f.canvas.card(1)->pos(), stacked);
        // Same distance in the content as before but twice as far on screen, which shows that the
        // threshold is measured in screen points.
        f.view.camera().apply({2, {0, 0}});
        f.dragCard(1, {4, 2}); // (2, 1) in the content at scale 2: 4.47 points on screen
        EXPECT_EQ(f.stack.count(), 1);
        EXPECT_EQ(f.canvas.card(1)->pos(), stacked + QPointF(2, 1));
    }
    {
        CanvasOnFile f(kPlan, CanvasEditCapabilities::textOnly());
        f.view.camera().apply({1, {0, 0}});
        QPointF before = f.canvas.card(1)->pos();
        // Where moving is not offered, the drag must not fall through to the canvas and pan it
        // either, so the camera is checked along with the card.
        f.dragCard(1, {40, 40});
        EXPECT_EQ(f.canvas.card(1)->pos(), before);
        EXPECT_EQ(f.view.camera().offset(), QPointF(0, 0));
        EXPECT_EQ(f.stack.count(), 0);
    }
}

TEST(DocumentCanvas, GrowingLeftOrUpMovesNoCardOnScreen) {
    CanvasOnFile f(kPlan, CanvasEditCapabilities::all());
    // A scale other than 1 and an offset other than zero, so that a correction which forgot either
    // of them would show.
    f.view.camera().apply({2, {10, 10}});
    std::vector<QPointF> before;
    ASSERT_EQ(f.canvas.document().blocks.size(), 3u);
    for (int i = 0; i < 3; ++i) before.push_back(f.onScreen(i, {0, 0}));
    // At scale 2 this is (-300, -600) in the content, so the card ends left of and above the
    // origin and the whole content has to shift to make room.
    f.dragCard(2, {-600, -1200}); // the last prose card, by its pill, past the top-left corner
    ASSERT_EQ(f.stack.count(), 1);
    EXPECT_GT(f.canvas.shift().x(), 0);
    EXPECT_GT(f.canvas.shift().y(), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The shift moves every card in the scene, so the camera has to move back by the shift
        // times the scale. Without that, a shift of 300 would make these cards jump 600 points.
        expectPoint(f.onScreen(i, {0, 0}), before[i]);
    }
    expectPoint(f.onScreen(2, {0, 0}), before[2] + QPointF(-600, -1200));
}

TEST(DocumentCanvas, StableCardsAcrossReparsesLayOutNoDiagramAgain) {
    std::vector<std::string> intervals;
    // Records only the start of each interval, so one layout counts once and not twice.
    PerfLog::ScopedSink perfSink([&](const char* name, uint64_t, bool begin) {
        if (begin) intervals.emplace_back(name);
    });
    QGraphicsScene scene;
    auto* root = new QGraphicsRectItem;
    scene.addItem(root);
    // Without a camera there is no view to wait for, so cards are laid out within setDocument and
    // can be counted straight after it.
    DocumentCanvas canvas(root, nullptr);
    canvas.setDocument(Tarlo::parse(kPlan));
    ASSERT_EQ(canvas.document().blocks.size(), 3u);
    CanvasCard* diagram = canvas.card(1);
    ASSERT_EQ(std::count(intervals.begin(), intervals.end(), "layout"), 1);
    int64_t layouts = DiagramCard::layoutCount();
    // Only the first prose block changes. The text from byte 20 on is the rest of the plan, so the
    // diagram's source stays as it was.
    TarloDocument edited = Tarlo::parse(std::string("# Plan\n\nSome prose,\nnow longer.\n\n") + (kPlan + 20));
    // Keep the diagram's identity as the buffer does across edits.
    ASSERT_TRUE(edited.blocks[1].diagram());
    edited.blocks[1] = DocBlock{[&] {
        Diagram d = *edited.blocks[1].diagram();
        d.id = canvas.document().blocks[1].diagram()->id;
        return d;
    }()};
    canvas.setDocument(edited);
    // Ends the recording here, so nothing the checks below set off can add to the count.
    PerfLog::setSink(nullptr);
    // The same card object must be kept, not an equal new one. The two counts after it show that
    // the kept card did not lay its diagram out again either.
    EXPECT_EQ(canvas.card(1), diagram);
    EXPECT_EQ(DiagramCard::layoutCount(), layouts);
    EXPECT_EQ(std::count(intervals.begin(), intervals.end(), "layout"), 1);
    // Keeping cards must not mean ignoring edits: the changed prose has to show its new text.
    EXPECT_NE(static_cast<ProseCard*>(canvas.card(0))->text().find("longer"), std::string::npos);
}

// The canvas shares the buffer's document rather than copying it: it keeps showing the one it was
// given while the buffer moves on, and once given the next, neither it nor any of its cards (kept
// or retired) holds the older one.
TEST(DocumentCanvas, ShowsItsDocumentAfterTheBufferMovesOnAndLetsItGoForTheNext) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, kPlan);
    DocumentBuffer buffer(file);
    buffer.load();
    QGraphicsScene scene;
    auto* root = new QGraphicsRectItem;
    scene.addItem(root);
    DocumentCanvas canvas(root, nullptr);
    // A weak pointer watches the first document without keeping it alive, so its expiry shows that
    // the last holder has let go.
    std::weak_ptr<const TarloDocument> first = buffer.document();
    canvas.setDocument(buffer.document());
    ASSERT_EQ(canvas.document().blocks.size(), 3u);

    writeBytes(file, std::string(kPlan) + "\nAn outside line.\n");
    buffer.reloadFromDisk(false);
    // The reload finishes later, so wait until the buffer holds a different document. By then only
    // the canvas side can still be keeping the first one.
    ASSERT_TRUE(waitUntil([&] { return buffer.document() != first.lock(); }));
    ASSERT_FALSE(first.expired());
    // Compares addresses: a copy with equal content would fail.
    EXPECT_EQ(&canvas.document(), first.lock().get());
    auto text = [&](int block) { return static_cast<ProseCard*>(canvas.card(block))->text(); };
    EXPECT_EQ(text(0), canvas.document().blocks[0].prose()->text);
    EXPECT_EQ(text(2).find("outside"), std::string::npos);

    canvas.setDocument(buffer.document());
    EXPECT_EQ(&canvas.document(), buffer.document().get());
    EXPECT_NE(text(2).find("An outside line."), std::string::npos);
    // Retired cards may wait for a deferred delete, which Qt does not carry out from an ordinary
    // nested event loop. Sending those events by hand lets the cards go, and with them their hold
    // on the document.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.expired();
    }));
}

// The first view shows the document's top left at scale 1; when no card lies there it turns to
// the cards instead of opening on empty canvas.
TEST(DocumentCanvas, FirstViewShowsCards) {
    const char* farDiagram = "```mermaid\nflowchart LR\n  a --> b\n```\n```tarlo\ncard x=3000 y=2000\n```\n";
    struct Case {
        const char* name;
        std::string text;
        int shownBlock;
        std::optional<QPointF> offset; // none: narrowed to show every card's width
    } cases[] = {
        {"every card far from the origin", farDiagram, 0, QPointF(20 - 3048, 20 - 2048)},
        {"prose at the origin and a card far right narrow to both", std::string("# Far\n\n") + farDiagram, 0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        CanvasOnFile f(c.text, CanvasEditCapabilities::textOnly());
        // Lets queued work finish, so that the first view has settled before the camera is read.
        QCoreApplication::processEvents();
        if (c.offset) {
            EXPECT_EQ(f.view.camera().scale(), 1) << c.name;
            // A card stored at (3000, 2000) lies at (3048, 2048) once padded, and this offset puts
            // its corner 20 points in from the view's corner.
            EXPECT_EQ(f.view.camera().offset(), *c.offset) << c.name;
        } else {
            EXPECT_LT(f.view.camera().scale(), 1) << c.name;
            // Both right edges have to fit, since a scale that suited only the near card would
            // leave the far one cut off.
            for (int block : {0, 1}) {
                QPointF right = f.onScreen(block, {f.canvas.card(block)->size().width(), 0});
                EXPECT_LE(right.x(), f.view.viewport()->width()) << c.name << ": not cut off at the right";
            }
        }
        EXPECT_TRUE(f.view.viewport()->rect().contains(f.onScreen(c.shownBlock).toPoint())) << c.name;
    }
}

// A diagram whose lines give nothing to draw says so rather than showing a blank card; one
// that draws anything, however little, shows its drawing.
TEST(DocumentCanvas, DiagramsWithNothingToDrawSaySo) {
    struct Case {
        const char* name;
        const char* body;
        bool blank;
    } cases[] = {
        {"unreadable flowchart", "flowchart LR\n  a -->\n  --> b[\n", true},
        {"header alone", "sequenceDiagram\n", true},
        {"one node", "flowchart LR\n  a\n", false},
        {"participants without messages", "sequenceDiagram\n  participant A\n", false},
        {"pie without slices", "pie\n", false}, // the chart draws its own "No data"
        {"empty fence", "", false},             // an unknown kind keeps its own card
    };
    QGraphicsScene scene;
    auto* root = new QGraphicsRectItem;
    scene.addItem(root);
    DocumentCanvas canvas(root, nullptr);
    for (const Case& c : cases) {
        // The canvas is reused from case to case, so the card must be fetched again after each
        // document instead of being kept.
        canvas.setDocument(Tarlo::parse(std::string("```mermaid\n") + c.body + "```\n"));
        auto* card = dynamic_cast<DiagramCard*>(canvas.card(0));
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->notice().has_value(), c.blank) << c.name;
        if (c.blank) {
            EXPECT_NE(card->notice()->find("Nothing to draw"), std::string::npos) << c.name;
        }
    }
}

// A diagram past one of its kind's limits says why on its card in the words lint gives it.
TEST(DocumentCanvas, ADiagramPastItsLimitSaysWhyAsLintDoes) {
    auto numbered = [](const std::string& before, const std::string& after, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += before + std::to_string(i) + after;
        return out;
    };
    // Each body goes past a different limit: 1002 axes, 65536 one-bit rows, 1001 slices, and grids
    // of 1000 columns nested four deep, counting the outermost.
    const std::string cases[] = {
        "radar-beta\naxis " + numbered("a", ", ", 1001) + "z\n",
        "---\nconfig:\n  packet:\n    bitsPerRow: 1\n---\npacket-beta\n0-65535: \"x\"\n",
        "pie\n" + numbered("\"s", "\" : 1\n", 1001),
        "block-beta\ncolumns 1000\n" + numbered("block:g", "\ncolumns 1000\n", 3) + "a\nend\nend\nend\n",
    };
    QGraphicsScene scene;
    auto* root = new QGraphicsRectItem;
    scene.addItem(root);
    DocumentCanvas canvas(root, nullptr);
    for (const std::string& body : cases) {
        SCOPED_TRACE(body.substr(0, 40));
        const std::string text = "```mermaid\n" + body + "```\n";
        canvas.setDocument(Tarlo::parse(text));
        auto* card = dynamic_cast<DiagramCard*>(canvas.card(0));
        ASSERT_TRUE(card);
        // Needed before the comparison at the end, where a missing notice and a missing lint
        // message would count as equal.
        ASSERT_TRUE(card->notice());
        std::optional<std::string> linted;
        for (const LintDiagnostic& d :
             Linter::lint(text, std::nullopt, [](const std::string&) { return true; }))
            if (d.rule == "over-limit") linted = d.message;
        EXPECT_EQ(card->notice(), linted);
    }
}

// A long document: prose of varied lengths, long lines that wrap, and a diagram now and then.
std::string longDocument() {
    std::string text;
    // The count is odd on purpose for the tests: diagrams follow odd parts only, so part 40 closes
    // the document with prose, and the last card is one that can wait for styling.
    for (int i = 0; i < 41; ++i) {
        text += "## Part " + std::to_string(i) + "\n\n";
        // Line count and line length repeat at different rates, 5 and 7, so heights vary widely.
        // Part 13 gets 4 lines with 108 letters of filler each, and a diagram after them.
        for (int line = 0; line <= i % 5; ++line)
            text += "Line " + std::to_string(line) + std::string(size_t(18 * (i % 7)), 'w') +
                    " *words* `code`.\n";
        text += "\n";
        if (i % 2 == 1) text += "```mermaid\nflowchart LR\n  a" + std::to_string(i) + " --> b\n```\n\n";
    }
    return text;
}

// Prose far below the first view is styled after it, on workers: until then it holds an
// estimated place. Scrolling there first styles what comes into view before it is drawn, and
// once all is styled every card sits where styling everything at once puts it.
TEST(DocumentCanvas, ProseBelowTheFirstViewIsStyledLaterAtTheSamePlace) {
    TarloDocument document = Tarlo::parse(longDocument());
    QGraphicsScene scene;
    auto* root = new QGraphicsRectItem;
    scene.addItem(root);
    DocumentCanvas eager(root, nullptr); // no camera: everything styled at once
    eager.setDocument(document);
    size_t n = document.blocks.size();
    std::vector<QRectF> expected;
    for (size_t i = 0; i < n; ++i) {
        auto* prose = dynamic_cast<ProseCard*>(eager.card(int(i)));
        if (prose) {
            // The reference is only worth comparing with if none of its prose is still waiting.
            ASSERT_TRUE(prose->document());
        }
        expected.push_back(QRectF(eager.card(int(i))->pos(), eager.card(int(i))->size()));
    }

    for (bool scrollFirst : {false, true}) {
        SCOPED_TRACE(scrollFirst ? "scrolled to the end before styling finished" : "left at the top");
        InfiniteCanvas view;
        DocumentCanvas canvas(view.contentRoot(), &view.camera());
        QObject::connect(&canvas, &DocumentCanvas::contentSizeChanged, &view,
                         &InfiniteCanvas::setContentSize);
        canvas.setDocument(document);
        view.resize(1000, 700);
        view.show();
        view.setContentSize(canvas.contentSize());
        // A prose card without a laid-out document is still waiting. Other kinds of card never
        // count as held.
        auto held = [&](size_t i) {
            auto* prose = dynamic_cast<ProseCard*>(canvas.card(int(i)));
            return prose && !prose->document();
        };
        // Turns the viewport into content coordinates by undoing the camera. With offset (0, -500)
        // and scale 2, a view of 1000 by 700 shows the 500 by 350 area starting at (0, 250).
        auto shown = [&](size_t i) {
            QRectF seen(-view.camera().offset() / view.camera().scale(),
                        view.camera().viewportSize() / view.camera().scale());
            return seen.intersects(QRectF(canvas.card(int(i))->pos(), canvas.card(int(i))->size()));
        };
        // Has to be checked before the event loop runs again, or a worker's result might already
        // have arrived.
        ASSERT_TRUE(held(n - 1)) << "the last prose waits for a worker";
        if (scrollFirst) {
            QPointF last = canvas.card(int(n - 1))->pos();
            view.camera().setOffset(-last + QPointF(20, 20));
        }
        // Whatever the view shows is styled and already at its final place.
        size_t seen = 0;
        // No waiting between the scroll and this loop: what came into view must have been styled
        // by the scroll itself, or a frame with estimated places could be drawn.
        for (size_t i = 0; i < n; ++i) {
            if (!shown(i)) continue;
            ++seen;
            EXPECT_FALSE(held(i)) << i;
            EXPECT_EQ(QRectF(canvas.card(int(i))->pos(), canvas.card(int(i))->size()), expected[i]) << i;
        }
        // Without this, a view that showed no card at all would pass the loop above.
        EXPECT_GT(seen, 0u);
        ASSERT_TRUE(test::waitFor([&] {
            for (size_t i = 0; i < n; ++i)
                if (held(i)) return false;
            return true;
        }));
        QCoreApplication::processEvents(); // the last sizes' relayout
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(QRectF(canvas.card(int(i))->pos(), canvas.card(int(i))->size()), expected[i]) << i;
        EXPECT_EQ(canvas.contentSize(), eager.contentSize());
    }
}

// Cards far from the view are hidden, so drawing never visits them; every card in view is shown
// and every frame stays where layout put it, wherever the view goes. The card with the keyboard
// stays shown after the view leaves it.
TEST(DocumentCanvas, CardsFarFromTheViewWaitHiddenUntilItComesNear) {
    InfiniteCanvas view;
    DocumentCanvas canvas(view.contentRoot(), &view.camera());
    QObject::connect(&canvas, &DocumentCanvas::contentSizeChanged, &view, &InfiniteCanvas::setContentSize);
    canvas.setDocument(Tarlo::parse(longDocument()));
    view.resize(1000, 700);
    view.show();
    view.setContentSize(canvas.contentSize());
    view.camera().apply({1, {0, 0}});
    const int n = int(canvas.document().blocks.size());
    auto frame = [&](int i) { return QRectF(canvas.card(i)->pos(), canvas.card(i)->size()); };
    // An assertion that fails inside this lambda leaves only the lambda, so the test carries on;
    // the label passed in says which stop it was.
    auto expectShownInView = [&](const char* where) {
        QRectF seen(-view.camera().offset() / view.camera().scale(),
                    view.camera().viewportSize() / view.camera().scale());
        ASSERT_TRUE(test::waitFor([&] { return canvas.cardFrames().outer().size() == size_t(n); })) << where;
        int hidden = 0;
        for (int i = 0; i < n; ++i) {
            if (seen.intersects(frame(i))) {
                EXPECT_TRUE(canvas.card(i)->isVisible()) << where << " " << i;
            }
            hidden += canvas.card(i)->isVisible() ? 0 : 1;
            // Hidden cards are checked too, since hiding must not drop or move a frame. A missing
            // frame turns into an empty rectangle, which fails the comparison and names its index.
            EXPECT_EQ(canvas.cardFrames().outerFrame(i).value_or(QRectF()), frame(i)) << where << " " << i;
        }
        EXPECT_GT(hidden, 0) << where;
    };
    expectShownInView("at the top");
    EXPECT_FALSE(canvas.card(n - 1)->isVisible());

    // Focus is given while the card is in view, and the scroll to the end then takes the view far
    // away from it.
    canvas.card(0)->setFocus();
    ASSERT_EQ(view.scene()->focusItem(), canvas.card(0));
    view.camera().setOffset(-canvas.card(n - 1)->pos() + QPointF(20, 20));
    expectShownInView("at the end");
    EXPECT_TRUE(canvas.card(0)->isVisible()) << "it has the keyboard";
}

// Held, a canvas places its blocks at their slots' sizes and makes no card; released, it makes
// and styles the cards in view and publishes every block's frame, as it would have at once.
TEST(DocumentCanvas, HeldStylingPlacesTheBlocksAndLeavesTheCardsForTheRelease) {
    InfiniteCanvas view;
    view.resize(1000, 700);
    DocumentCanvas canvas(view.contentRoot(), &view.camera());
    view.camera().apply({1, {0, 0}});
    // Must come before setDocument, which would otherwise make the cards straight away.
    canvas.holdStyling();
    canvas.setDocument(Tarlo::parse(longDocument()));
    const size_t n = canvas.document().blocks.size();
    for (size_t i = 0; i < n; ++i) EXPECT_FALSE(canvas.liveCard(int(i))) << i;
    EXPECT_TRUE(canvas.cardFrames().outer().empty()) << "nothing is published before the cards";
    // The content already has a size taken from the slots, so the view can be placed before any
    // card exists.
    EXPECT_GT(canvas.contentSize().height(), 0);

    canvas.releaseStyling();
    EXPECT_FALSE(canvas.stylingHeld());
    auto* first = dynamic_cast<ProseCard*>(canvas.liveCard(0));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->stylingHeld());
    // Checked without waiting: release has to publish all the frames before it returns, including
    // those of blocks outside the view.
    EXPECT_EQ(canvas.cardFrames().outer().size(), n);
    EXPECT_EQ(canvas.cardFrames().outerFrame(0), QRectF(first->pos(), first->size()));
}

// A double click edits prose in place where text edits are offered, and does nothing elsewhere.
TEST(DocumentCanvas, DoubleClickOnProseEditsItWhenOffered) {
    const struct {
        const char* name;
        CanvasEditCapabilities capabilities;
        bool edits;
    } cases[] = {{"text edits", CanvasEditCapabilities::textOnly(), true},
                 {"no edits", CanvasEditCapabilities::none(), false}};
    for (const auto& c : cases) {
        CanvasOnFile f(kPlan, c.capabilities);
        QPointF at = f.onScreen(0, {60, 30});
        // Follows the order in which Qt delivers a double click: the second press arrives as the
        // double-click event itself, with a release after each.
        test::mouse(f.view.viewport(), QEvent::MouseButtonPress, at);
        test::mouse(f.view.viewport(), QEvent::MouseButtonRelease, at);
        test::mouse(f.view.viewport(), QEvent::MouseButtonDblClick, at);
        test::mouse(f.view.viewport(), QEvent::MouseButtonRelease, at);
        auto* card = dynamic_cast<ProseCard*>(f.canvas.card(0));
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->mode() == ProseCard::Mode::editing, c.edits) << c.name;
        EXPECT_EQ(card->editor() != nullptr, c.edits) << c.name;
    }
}

TEST(ImageCard, ReadsRegularImageFilesOffTheMainThreadOnly) {
    TempFolder tmp;
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(tmp.path("red.png"))));
    // Opening a pipe for reading blocks until someone writes to it, and nobody does here. The
    // loader has to reject it before opening it, or its thread would hang.
    ASSERT_EQ(::mkfifo(tmp.path("pipe.png").c_str(), 0600), 0);
    writeBytes(tmp.path("junk.png"), "not an image");
    struct Case {
        const char* name;
        // The caption is compared only for sources that fail to load. It is the alt text and the
        // source joined by a dash, or the source alone when there is no alt text.
        std::string src, alt;
        bool loads;
        QString caption;
    } cases[] = {
        {"regular file", "red.png", "", true, "red.png"},
        {"relative path with a parent step",
         "../" + QDir(tmp.dir.path()).dirName().toStdString() + "/red.png", "", true, ""},
        {"absolute path ignores the folder", tmp.path("red.png"), "", true, ""},
        {"fifo", "pipe.png", "a pipe", false, "a pipe — pipe.png"},
        {"undecodable", "junk.png", "", false, "junk.png"},
        {"missing", "none.png", "", false, "none.png"},
        {"web address", "https://example.com/a.png", "", false, "https://example.com/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCard card(0);
        CardEnvironment env;
        env.sourceDir = tmp.dir.path().toStdString();
        card.setEnvironment(env);
        card.setImage(c.src, c.alt);
        EXPECT_FALSE(card.loaded()); // nothing is decoded on the calling thread
        if (c.loads) {
            EXPECT_TRUE(waitUntil([&] { return card.loaded(); }));
            EXPECT_EQ(card.size(), QSizeF(30, 20));
        } else {
            // There is no event to wait for when nothing loads, so the loop runs for a while to
            // give a late result the chance to show up.
            QTest::qWait(100);
            EXPECT_FALSE(card.loaded());
            EXPECT_EQ(card.caption(), c.caption);
        }
    }
}

// On screen an image from outside the document's repository is shown, and marked as such.
TEST(ImageCard, ShowsImagesFromOutsideTheRepositoryMarked) {
    TempFolder tmp;
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    for (const char* name : {"mine.png", "repo/art/red.png"}) {
        QDir().mkpath(QFileInfo(QString::fromStdString(tmp.path(name))).path());
        ASSERT_TRUE(red.save(QString::fromStdString(tmp.path(name))));
    }
    // An empty .git folder is enough to mark the root of the repository; the document's own folder
    // lies one level below it.
    QDir().mkpath(QString::fromStdString(tmp.path("repo/.git")));
    QDir().mkpath(QString::fromStdString(tmp.path("repo/docs")));
    struct Case {
        const char* name;
        std::string src;
        bool outside;
    } cases[] = {
        {"another folder of the repository", "../art/red.png", false},
        {"parent steps out of it", "../../mine.png", true},
        {"an absolute path", tmp.path("mine.png"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCard card(0);
        CardEnvironment env;
        env.sourceDir = tmp.path("repo/docs");
        card.setEnvironment(env);
        card.setImage(c.src, "");
        ASSERT_TRUE(waitUntil([&] { return card.loaded(); }));
        EXPECT_EQ(card.outside(), c.outside);
        EXPECT_EQ(card.toolTip().startsWith(ImageCard::outsideNote()), c.outside);
        QImage drawn(30, 20, QImage::Format_RGB32);
        QPainter painter(&drawn);
        // The option and widget are null here, so paint must do without both.
        card.paint(&painter, nullptr, nullptr);
        painter.end();
        // The far corner proves that the picture was drawn, and the point near the top left tells
        // whether the note covers it. Moving the note means moving the second point.
        EXPECT_EQ(drawn.pixelColor(29, 19), QColor(Qt::red)) << "the picture itself is shown";
        EXPECT_EQ(drawn.pixelColor(8, 8) != QColor(Qt::red), c.outside) << "the note sits in its corner";
    }
}

// A screenshot is not drawn at its pixel size on the canvas: image cards are at most 660 wide.
TEST(DocumentCanvas, ImageCardsAreAtMost660Wide) {
    TempFolder tmp;
    // The height follows the width's reduction, 1000 * 660 / 1900, or about 347.4, so the
    // proportions hold. A narrower image keeps its pixel size and is not enlarged.
    struct Case {
        const char* name;
        const char* file;
        QSize pixels;
        QSizeF card;
    } cases[] = {
        {"wide screenshot", "wide.png", {1900, 1000}, {660, 1000.0 * 660 / 1900}},
        {"narrow image", "narrow.png", {300, 200}, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.pixels, QImage::Format_RGB32);
        image.fill(Qt::blue);
        std::string file = tmp.path(c.file);
        ASSERT_TRUE(image.save(QString::fromStdString(file)));
        // The document sits in the fixture's own temporary folder, so the image is named by its
        // absolute path. The heading makes block 0 and the image block 1.
        CanvasOnFile f("# Shot\n\n![shot](" + file + ")\n", CanvasEditCapabilities::textOnly());
        auto* card = dynamic_cast<ImageCard*>(f.canvas.card(1));
        ASSERT_TRUE(card);
        ASSERT_TRUE(waitUntil([&] { return card->loaded(); }));
        EXPECT_DOUBLE_EQ(card->size().width(), c.card.width());
        EXPECT_DOUBLE_EQ(card->size().height(), c.card.height());
    }
}

} // namespace
} // namespace tarlo
