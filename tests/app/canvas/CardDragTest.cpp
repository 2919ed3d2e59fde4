// The drag surfaces of a card: the four chrome strips a table card is moved by, and the prose
// card's pill, which fades in on hover, names itself in a tooltip and darkens over its band.
#include "CanvasTestSupport.h"

#include "app/canvas/ProseCard.h"
#include "app/theme/Appearance.h"

#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Top and bottom span the full width, while left and right fill only the height between them, so
// no corner belongs to two strips: 200 - 2 * 20 = 160. The thickness is at most half of either
// side, which gives 15 for a width of 30 and 0 for a height of 0.
TEST(CardDrag, ChromeStripsFrameTheCard) {
    const struct {
        QSizeF size;
        std::array<QRectF, 4> strips; // top, bottom, left, right
    } cases[] = {
        {{300, 200},
         {QRectF(0, 0, 300, 20), QRectF(0, 180, 300, 20), QRectF(0, 20, 20, 160), QRectF(280, 20, 20, 160)}},
        // A narrow card: the strips are half its width thick.
        {{30, 400},
         {QRectF(0, 0, 30, 15), QRectF(0, 385, 30, 15), QRectF(0, 15, 15, 370), QRectF(15, 15, 15, 370)}},
        {{300, 0}, {QRectF(0, 0, 300, 0), QRectF(0, 0, 300, 0), QRectF(0, 0, 0, 0), QRectF(300, 0, 0, 0)}},
    };
    for (const auto& c : cases) {
        std::array<QRectF, 4> strips = chromeStrips(c.size, 20);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(strips[i], c.strips[i]) << c.size.width() << " strip " << i;
    }
    for (const QRectF& strip : chromeStrips({300, 0}, 20)) EXPECT_TRUE(strip.isEmpty());
    // Equality covers the thickness as well as the kind: two chrome handles of 20 and 16 are
    // different.
    EXPECT_EQ((CardDragHandle{CardDragHandle::Kind::chrome, 20}),
              (CardDragHandle{CardDragHandle::Kind::chrome, 20}));
    EXPECT_NE((CardDragHandle{CardDragHandle::Kind::chrome, 20}),
              (CardDragHandle{CardDragHandle::Kind::chrome, 16}));
    EXPECT_NE(CardDragHandle{CardDragHandle::Kind::wholeCard}, CardDragHandle{CardDragHandle::Kind::pill});
}

// A shown view holding one draggable prose card.
struct PillFixture {
    // The scene owns the card once it is added. The margin of 40 around the card leaves room to
    // hover beside it while still inside the view. EXPECT is used because gtest's fatal assertions
    // cannot be used in a constructor.
    PillFixture() : view(&scene) {
        card = new ProseCard(0);
        scene.addItem(card);
        card->setProse("Alpha beta gamma.\n\nA second paragraph so the card has a body.", 1);
        card->setDrag({CardDragHandle::Kind::pill, 0}, [](QPointF) {});
        scene.setSceneRect(-40, -40, card->size().width() + 80, card->size().height() + 80);
        view.resize(int(card->size().width()) + 120, int(card->size().height()) + 120);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Takes a point in the card's own coordinates and sends a move with no button held; the
    // helper's default would hold the left button and make it a drag.
    void hover(QPointF cardPoint) {
        test::mouse(view.viewport(), QEvent::MouseMove, view.mapFromScene(card->mapToScene(cardPoint)),
                    Qt::NoButton);
    }
    // The darkest ink of the grip against the card's fill, in the middle of the band.
    int gripContrast() {
        // Draws the card into an image through the scene, without the view, then compares the
        // band's centre with a pixel 60 to the right in the same row. With no grip painted both
        // show the same fill and the result is 0. The absolute difference serves both schemes,
        // whichever of the two pixels is lighter.
        QImage image(card->size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        scene.render(&p, QRectF(QPointF(), card->size()), card->sceneBoundingRect());
        // Painting has to be finished before the pixels are read.
        p.end();
        QColor grip = image.pixelColor(int(card->size().width() / 2), int(CanvasCard::pillHeight / 2));
        QColor fill = image.pixelColor(int(card->size().width() / 2) + 60, int(CanvasCard::pillHeight / 2));
        return std::abs(grip.lightness() - fill.lightness());
    }
    QGraphicsScene scene;
    QGraphicsView view;
    ProseCard* card = nullptr;
};

TEST(CardDrag, PillFadesInAndItsGripDarkensOverTheBand) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // A new fixture for each scheme, so the pill starts unseen both times.
        PillFixture f;
        CardEnvironment env;
        env.scheme = scheme;
        f.card->setEnvironment(env);
        QPointF band(f.card->size().width() / 2, CanvasCard::pillHeight / 2);
        QPointF body(f.card->size().width() / 2, f.card->size().height() - 8);

        EXPECT_EQ(f.card->pillOpacity(), 0);
        EXPECT_EQ(f.gripContrast(), 0) << "no pill before the pointer comes";
        QElapsedTimer fade;
        fade.start();
        f.hover(body);
        // Read straight after the event, before the event loop has had time to run the fade to its
        // end.
        EXPECT_LT(f.card->pillOpacity(), 1) << "the pill fades in rather than appearing at once";
        QTRY_COMPARE_WITH_TIMEOUT(f.card->pillOpacity(), 1.0, 3000);
        // Allows 20 ms for timer coarseness, yet still catches a pill that appears at once.
        EXPECT_GE(fade.elapsed(), CanvasCard::pillFadeMs - 20);
        EXPECT_DOUBLE_EQ(f.card->pillGripOpacity(), CanvasCard::pillGripRest);
        EXPECT_TRUE(f.card->toolTip().isEmpty()) << "the body is for reading, not a drag surface";
        // Taken after the fade has ended; during it the pill's own opacity would lower the
        // contrast and make the later comparison too easy.
        int resting = f.gripContrast();
        EXPECT_GT(resting, 0);

        f.hover(band);
        EXPECT_EQ(f.card->toolTip(), "Drag to move this block");
        // The tooltip changes with the move itself, but the grip's opacity has to ease from rest
        // to hot.
        EXPECT_LT(f.card->pillGripOpacity(), CanvasCard::pillGripHot);
        QTRY_COMPARE_WITH_TIMEOUT(f.card->pillGripOpacity(), CanvasCard::pillGripHot, 3000);
        EXPECT_GT(f.gripContrast(), resting) << "the grip darkens over its band";

        f.hover(body);
        EXPECT_TRUE(f.card->toolTip().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.card->pillGripOpacity(), CanvasCard::pillGripRest, 3000);

        // Inside the margin of 40, so the pointer leaves the card by an ordinary move within the
        // view.
        f.hover(QPointF(-30, -30)); // off the card
        QTRY_COMPARE_WITH_TIMEOUT(f.card->pillOpacity(), 0.0, 3000);
        EXPECT_EQ(f.gripContrast(), 0);
    }
}

} // namespace
} // namespace tarlo
