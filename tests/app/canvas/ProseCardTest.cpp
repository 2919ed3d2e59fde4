// The prose card's own decisions: when editing is allowed, what a commit sends, where the comment
// bubble goes, a large block that fills in later, styling nobody waits for any more, a card
// drawn from its images that always looks as the card drawn exactly, across relayouts, and
// laid-out text kept only by the cards near the view.
#include "app/canvas/ProseCard.h"
#include "../../support/Waiting.h"
#include "CanvasTestSupport.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/diagram/DiagramText.h"
#include "engine/Tarlo.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Beside the selection's end and above its first line; on the text's first line no higher than
// the card's padding lets it.
TEST(ProseCard, BubbleSitsBesideTheSelection) {
    const struct {
        QRectF selection;
        QPointF centre;
    } cases[] = {{{40, 5, 120, 18}, {178, 10}}, {{40, 60, 120, 18}, {178, 46}}};
    for (const auto& c : cases) EXPECT_EQ(ProseCard::bubbleCentreFor(c.selection), c.centre);
}

TEST(ProseCard, CommitsSendOnlyAllowedChanges) {
    const struct {
        const char* name;
        int64_t line;
        CanvasEditCapabilities capabilities;
        QString typed; // appended to the block's text
        int sent;
    } cases[] = {
        {"changed text", 3, CanvasEditCapabilities::textOnly(), "!", 1},
        {"unchanged text", 3, CanvasEditCapabilities::textOnly(), "", 0},
        {"no source line", 0, CanvasEditCapabilities::textOnly(), "!", 0},
        {"edits not offered", 3, CanvasEditCapabilities::none(), "!", 0},
    };
    for (const auto& c : cases) {
        QGraphicsScene scene;
        auto* card = new ProseCard(0);
        scene.addItem(card);
        std::vector<canvas_edit::ProseEdited> sent;
        CanvasEditChannel channel;
        channel.send = [&](const CanvasEdit& e) { sent.push_back(std::get<canvas_edit::ProseEdited>(e)); };
        card->setEditing(&channel, c.capabilities);
        card->setProse("Some text.", c.line);
        card->beginEditing();
        EXPECT_EQ(card->mode() == ProseCard::Mode::editing,
                  c.line > 0 && c.capabilities.allows(CanvasEditKind::proseEdited))
            << c.name;
        card->commitEdit("Some text." + c.typed);
        EXPECT_EQ(card->mode(), ProseCard::Mode::rendered) << c.name;
        ASSERT_EQ(int(sent.size()), c.sent) << c.name;
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].line, c.line);
            EXPECT_EQ(sent[0].newText, "Some text.!");
            EXPECT_EQ(sent[0].shownText, "Some text.");
        }
    }
}

TEST(ProseCard, SelectionOffersTheBubbleInRenderedModeOnly) {
    QGraphicsScene scene;
    auto* card = new ProseCard(0);
    scene.addItem(card);
    card->setProse("Alpha beta gamma.", 1);
    card->selectRange(6, 10);
    ASSERT_TRUE(card->selection());
    EXPECT_EQ(card->selection()->quote, "beta");
    ASSERT_TRUE(card->bubbleCentre());
    card->setCommentMode(true);
    EXPECT_FALSE(card->bubbleCentre());
}

TEST(ProseCard, ALargeBlockFillsInLater) {
    QGraphicsScene scene;
    auto* card = new ProseCard(0);
    scene.addItem(card);
    std::string block;
    while (block.size() < 2 * ProseCard::backgroundBuildBytes) block += "word ";
    card->setProse(block, 1);
    double before = card->size().height();
    card->waitForDocument();
    ASSERT_TRUE(card->document());
    EXPECT_GT(card->size().height(), before);
}

// The app's end waits for the workers; a card that goes stops styling its long paragraph (one
// source line per run took minutes) instead of making the end wait for it.
TEST(ProseCard, AGoneCardsStylingEndsSoon) {
    QThreadPool& workers = ProseCard::stylingWorkers();
    ASSERT_TRUE(workers.waitForDone(60'000));
    std::string paragraph;
    for (int i = 0; i < 30000; ++i) paragraph += "Line " + std::to_string(i) + " of one long paragraph\n";
    auto scene = std::make_unique<QGraphicsScene>();
    auto* card = new ProseCard(0);
    scene->addItem(card);
    card->setProse(paragraph, 1);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return workers.activeThreadCount() > 0; }, 10'000));
    scene.reset();
    EXPECT_TRUE(workers.waitForDone(10'000));
}

// A prose card that can also be drawn exactly, straight into the target, as render mode does.
struct ExactProseCard : ProseCard {
    using ProseCard::ProseCard;
    void drawExactly(QPainter& p) const { drawContent(p); }
};

// The top left of card at scale on white, as a view draws it (from its images) or exactly.
QImage drawnCard(ExactProseCard& card, double scale, bool exactly) {
    QImage frame(800, 1100, QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(frame);
    frame.fill(Qt::white);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    if (exactly)
        card.drawExactly(p);
    else
        card.paint(&p, nullptr, nullptr);
    return frame;
}

// Pixels where the two frames differ by more than antialiasing does.
int differentPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 ||
                     std::abs(qBlue(p) - qBlue(q)) > 40;
        }
    return count;
}

// A long paragraph is drawn in tiles and laid out again on a worker when its width changes: no
// frame, while it restyles or after, shows a tile of the layout or size it had before (they
// landed beside the narrowed card, where no repaint reached, and in the wrong rows).
TEST(ProseCard, ALongParagraphDrawsNothingOfItsOldLayout) {
    test::FrameBudget unlimited(std::chrono::hours(1)); // each frame draws every image it needs
    QGraphicsScene scene;
    auto* card = new ExactProseCard(0);
    scene.addItem(card);
    std::string paragraph;
    for (int i = 0; i < 1200; ++i) paragraph += "Filler line " + std::to_string(i) + " of the big version.\n";
    ASSERT_GT(paragraph.size(), ProseCard::backgroundBuildBytes);
    card->setProse(paragraph, 1);
    card->waitForDocument();
    // Zooms a quarter octave out and in: the zoom-step tiles are then drawn at the exact scale.
    const double kStepOut = CachedCard::stepScale(-1), kStepIn = CachedCard::stepScale(1);
    const struct {
        const char* name;
        double width;
        bool restyled; // the worker's layout adopted before the frame
        double scale;
    } cases[] = {
        {"wide", 692, true, 1},
        {"narrowed, restyling", 506, false, 1},
        {"narrowed", 506, true, 1},
        {"narrowed, zoomed out", 506, true, kStepOut},
        {"narrowed, zoomed in", 506, true, kStepIn},
        {"widened, restyling", 692, false, kStepIn},
        {"widened", 692, true, kStepIn},
        {"narrowed a little, restyling", 600, false, 1},
        {"narrowed a little", 600, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card->setAvailableWidth(c.width);
        if (c.restyled) card->waitForDocument();
        EXPECT_EQ(card->size().width(), card->document()->textWidth() + 2 * ProseCard::padding);
        QImage exact = drawnCard(*card, c.scale, true);
        // The first frame at a zoom comes from the zoom step's tiles, the next from exact ones. A
        // few glyphs cut by a tile's edge round differently; a stale tile differs by thousands.
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_LT(differentPixels(drawnCard(*card, c.scale, false), exact), 200) << "frame " << frame;
    }
}

// The editor growing with its text grows the card: its frame is drawn anew at the new size.
TEST(ProseCard, AGrowingEditorsCardIsDrawnAtItsNewSize) {
    test::FrameBudget unlimited(std::chrono::hours(1)); // each frame draws every image it needs
    QGraphicsScene scene;
    auto* card = new ExactProseCard(0);
    scene.addItem(card);
    card->setEditing(nullptr, CanvasEditCapabilities::textOnly());
    card->setProse("A short paragraph.", 1);
    card->beginEditing();
    ASSERT_TRUE(card->editor());
    drawnCard(*card, 1, false);
    double before = card->size().height();
    QTextCursor end(card->editor()->document());
    end.movePosition(QTextCursor::End);
    end.insertText("\n\nA second paragraph.\n\nAnd a third.");
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return card->size().height() > before + 20; }, 5000));
    EXPECT_EQ(differentPixels(drawnCard(*card, 1, false), drawnCard(*card, 1, true)), 0);
}

// A long document on the canvas, as the app opens it: many prose blocks, an image between each.
// The canvas makes a prose card only near the view (or when asked for one), so cards are asked
// for by block rather than kept.
struct LongCanvas {
    InfiniteCanvas view;
    DocumentCanvas canvas{view.contentRoot(), &view.camera()};
    std::vector<int> offsets; // of the prose blocks

    explicit LongCanvas(int parts) {
        std::string text;
        for (int i = 0; i < parts; ++i) {
            text += "## Part " + std::to_string(i) + "\n\n";
            for (int line = 0; line < 40; ++line)
                text += "Line " + std::to_string(line) + " of this part, with *emphasis* and `code`.\n";
            text += "\n![figure](figure-" + std::to_string(i) + ".png)\n\n";
        }
        QObject::connect(&canvas, &DocumentCanvas::contentSizeChanged, &view,
                         &InfiniteCanvas::setContentSize);
        TarloDocument document = Tarlo::parse(text);
        canvas.setDocument(document);
        view.resize(1000, 700);
        view.show();
        view.setContentSize(canvas.contentSize());
        for (size_t i = 0; i < document.blocks.size(); ++i)
            if (document.blocks[i].prose()) offsets.push_back(int(i));
    }
    // The card of the k-th prose block, made when it has none.
    ProseCard* prose(size_t k) const { return dynamic_cast<ProseCard*>(canvas.card(offsets[k])); }
    std::vector<ProseCard*> live() const {
        std::vector<ProseCard*> out;
        for (int offset : offsets)
            if (auto* card = dynamic_cast<ProseCard*>(canvas.liveCard(offset))) out.push_back(card);
        return out;
    }
    bool allStyled() const {
        std::vector<ProseCard*> cards = live();
        return std::none_of(cards.begin(), cards.end(), [](ProseCard* p) { return p->stylingHeld(); });
    }
    QRectF frame(int offset) const { return *canvas.cardFrames().outerFrame(offset); }
    // Whether the block lies more than two screens from what the view shows.
    bool far(int offset) const {
        const CanvasController& camera = view.camera();
        QRectF seen(-camera.offset() / camera.scale(), camera.viewportSize() / camera.scale());
        double margin = 2 * std::max(700, QGuiApplication::primaryScreen()->size().height()) / camera.scale();
        return !seen.adjusted(-margin, -margin, margin, margin).intersects(frame(offset));
    }
    std::vector<QSizeF> sizes() const {
        std::vector<QSizeF> out;
        for (int offset : offsets) out.push_back(frame(offset).size());
        return out;
    }
};

// Laid-out text costs many times its Markdown: once a long document is styled, the blocks far from
// the view keep only their measured size, without a card. A card the view comes to is drawn from
// its text laid out again, at the same size, and the cards the view left go.
TEST(ProseCard, OnlyCardsNearTheViewKeepTheirLaidOutText) {
    test::FrameBudget unlimited(std::chrono::hours(1)); // each frame draws every image it needs
    LongCanvas f(150);
    for (size_t k = 0; k < f.offsets.size(); ++k) ASSERT_TRUE(f.prose(k)); // every block asked for
    size_t markdown = 0;
    for (ProseCard* p : f.live()) markdown += p->text().size();
    ASSERT_GT(markdown, ProseCard::freeLayoutBytes);
    ASSERT_TRUE(test::waitFor([&] { return f.allStyled(); }, 60'000));
    f.view.camera().setScale(1);
    f.view.camera().setOffset({0, 0});
    auto farHolding = [&] {
        std::vector<ProseCard*> cards = f.live();
        return std::count_if(cards.begin(), cards.end(),
                             [&](ProseCard* p) { return f.far(p->blockOffset()) && p->holdsLayout(); });
    };
    ASSERT_TRUE(test::waitFor([&] { return farHolding() == 0; }));
    size_t farBlocks = std::count_if(f.offsets.begin(), f.offsets.end(), [&](int o) { return f.far(o); });
    EXPECT_GT(farBlocks, f.offsets.size() * 3 / 4);
    for (int offset : f.offsets) {
        if (!f.far(offset)) continue;
        EXPECT_EQ(f.canvas.liveCard(offset), nullptr) << "far block " << offset;
    }
    std::vector<QSizeF> measured = f.sizes();

    int lastOffset = f.offsets.back();
    f.view.camera().setOffset(-f.frame(lastOffset).topLeft() + QPointF(20, 20));
    ProseCard* last = f.prose(f.offsets.size() - 1);
    ASSERT_FALSE(last->holdsLayout());
    QImage shown = f.view.viewport()->grab().toImage();
    EXPECT_TRUE(last->holdsLayout()) << "laid out again to be drawn";
    // Text is drawn where the card's first line is.
    int inked = 0;
    for (int y = 20 + int(ProseCard::padding); y < 60; ++y)
        for (int x = 20 + int(ProseCard::padding); x < 300; ++x) inked += qGray(shown.pixel(x, y)) < 128;
    EXPECT_GT(inked, 50);
    EXPECT_TRUE(
        test::waitFor([&] { return f.canvas.liveCard(f.offsets.front()) == nullptr && farHolding() == 0; }));
    EXPECT_EQ(f.sizes(), measured);
}

// A card that let go of its text, or was made again for a block far from the view, answers as
// before: its document, a selection, a comment's highlight rectangle.
TEST(ProseCard, ACardThatLetGoOfItsTextAnswersAsBefore) {
    LongCanvas f(150);
    for (size_t k = 0; k < f.offsets.size(); ++k) ASSERT_TRUE(f.prose(k));
    ASSERT_TRUE(test::waitFor([&] { return f.allStyled(); }, 60'000));
    f.view.camera().setScale(1);
    f.view.camera().setOffset({0, 0});
    ProseCard* card = f.prose(f.offsets.size() - 1);
    ASSERT_TRUE(test::waitFor([&] { return !card->holdsLayout(); }));
    QSizeF size = card->size();
    EXPECT_EQ(size, f.frame(f.offsets.back()).size());

    std::optional<QRectF> highlight;
    card->onHighlightGeometry = [&](int, std::optional<QRectF> rect) { highlight = rect; };
    card->setHighlights({{1, "of this part", "Line 3 ", ", with", QColor(), -1}});
    ASSERT_TRUE(highlight);
    EXPECT_GT(highlight->width(), 0);
    card->selectRange(3, 7);
    ASSERT_TRUE(card->selection());
    EXPECT_EQ(card->selection()->quote, "t 14");
    ASSERT_TRUE(card->document());
    EXPECT_TRUE(card->document()->toPlainText().startsWith("Part 149\nLine 0 of this part"));
    EXPECT_EQ(card->size(), size);
}

} // namespace
} // namespace tarlo
