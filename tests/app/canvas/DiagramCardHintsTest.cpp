// A diagram card's hint badges: live items over its drawing, none on a card drawn for an image
// file, and out of the way while an element of the drawing is dragged.
#include "app/canvas/DiagramCard.h"
#include "app/comments/HintBadge.h"
#include "engine/Tarlo.h"

#include <QGraphicsScene>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

const char* kHinted = "```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n\n```tarlo\n"
                      "hint b: [Spec](docs/spec.md)\n```\n";

TEST(DiagramCardHints, BadgesSitOverTheDrawing) {
    QGraphicsScene scene;
    auto* card = new DiagramCard(0);
    scene.addItem(card);
    card->setPos(100, 50);
    CardEnvironment env;
    env.sourceDir = "/w/d";
    card->setEnvironment(env);
    card->setDiagram(Tarlo::parse(kHinted).diagrams().at(0));
    ASSERT_TRUE(card->laidOut());
    HintBadgeLayer* layer = card->hintLayer();
    ASSERT_EQ(layer->badges().size(), 1u);
    const LaidOutNode& b = card->laidOut()->nodes.at(1);
    QPointF corner = QPointF(100, 50) + card->innerRect().topLeft() +
                     QPointF(b.frame.origin.x + b.frame.size.width, b.frame.origin.y);
    EXPECT_EQ(layer->badges()[0]->scenePos(), corner);
    EXPECT_EQ(layer->badges()[0]->openRequest().linkedPath, "/w/d/docs/spec.md");

    card->setAnyDragActive(true);
    EXPECT_FALSE(layer->showing());
    EXPECT_EQ(layer->opacity(), 0);
    card->setAnyDragActive(false);
    EXPECT_TRUE(layer->dragActive() == false);

    env.staticRender = true;
    card->setEnvironment(env);
    EXPECT_FALSE(layer->isVisible()) << "an image shows still glyphs instead";
}

} // namespace
} // namespace tarlo
