// The prose card's own decisions: when editing is allowed, what a commit sends, where the comment
// bubble goes, a large block that fills in later, styling nobody waits for any more, and a card
// drawn from its images that always looks as the card drawn exactly, across relayouts.
#include "app/canvas/ProseCard.h"
#include "CanvasTestSupport.h"
#include "app/diagram/DiagramText.h"

#include <QGraphicsScene>
#include <QPainter>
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return workers.activeThreadCount() > 0; }, 10'000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->size().height() > before + 20; }, 5000));
    EXPECT_EQ(differentPixels(drawnCard(*card, 1, false), drawnCard(*card, 1, true)), 0);
}

} // namespace
} // namespace tarlo
