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

// A member note is a compact badge at its row's right end, listed after the node badges and
// before the edge badges, and it stands aside during a drag as the others do.
TEST(DiagramCardHints, MemberNotesAreCompactBadgesAtTheirRows) {
    QGraphicsScene scene;
    auto* card = new DiagramCard(0);
    scene.addItem(card);
    card->setPos(40, 20);
    card->setDiagram(Tarlo::parse("```mermaid\nerDiagram\n  USER ||--o{ POST : writes\n  USER {\n"
                                  "    string name \"the display name\"\n    int age\n  }\n```\n\n"
                                  "```tarlo\nhint USER: [User](\"u\")\nhint USER->POST: [W](\"w\")\n```\n")
                         .diagrams()
                         .at(0));
    ASSERT_TRUE(card->laidOut());
    HintBadgeLayer* layer = card->hintLayer();
    ASSERT_EQ(layer->badges().size(), 3u);
    EXPECT_EQ(layer->spots()[0].element, HintSpot::Element::node);
    EXPECT_EQ(layer->spots()[1].element, HintSpot::Element::memberRow);
    EXPECT_EQ(layer->spots()[2].element, HintSpot::Element::edge);
    HintBadge* note = layer->badges()[1];
    EXPECT_TRUE(note->compact());
    EXPECT_FALSE(layer->badges()[0]->compact());
    EXPECT_EQ(note->hint().text, "the display name");
    const LaidOutNode* user = nullptr;
    for (const LaidOutNode& n : card->laidOut()->nodes)
        if (n.id == "USER") user = &n;
    ASSERT_NE(user, nullptr);
    const Rect& f = user->frame;
    QPointF rowEnd = QPointF(40, 20) + card->innerRect().topLeft() +
                     QPointF(f.origin.x + f.size.width - 8, f.origin.y + *user->memberHeaderHeight + 8);
    EXPECT_EQ(note->scenePos(), rowEnd - QPointF(9, 0));
    ASSERT_TRUE(note->openRequest().window);
    EXPECT_EQ(note->openRequest().window->inlineText, "the display name");

    card->setAnyDragActive(true);
    EXPECT_FALSE(layer->showing());
    EXPECT_EQ(layer->opacity(), 0);
}

} // namespace
} // namespace tarlo
