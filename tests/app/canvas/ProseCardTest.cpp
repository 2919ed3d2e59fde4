// The prose card's own decisions: when editing is allowed, what a commit sends, where the comment
// bubble goes, a large block that fills in later, and styling nobody waits for any more.
#include "app/canvas/ProseCard.h"

#include <QGraphicsScene>
#include <QTest>
#include <QThreadPool>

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

} // namespace
} // namespace tarlo
