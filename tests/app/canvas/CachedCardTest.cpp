// A diagram card on screen matches the card drawn exactly at the same transform, whether it
// comes from a zoom-step image, from the image made once the zoom holds still, or, zoomed in
// deep, from a drawing of the part in view. A zoom step draws at most a frame's budget of
// images; the rest show a stand-in and turn sharp in the frames that follow, off-screen cards
// never.
#include "../../support/ScaledDiagrams.h"
#include "../../support/Waiting.h"
#include "CanvasTestSupport.h"
#include "app/canvas/CardImageCache.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/diagram/DiagramText.h"
#include "engine/Tarlo.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

const char* kDoc = "```mermaid\nflowchart LR\n  A[Start here] --> B{Check it}\n  B -->|yes| C((Done))\n"
                   "  B -->|no| D[Try again] --> A\n```\n";

// Mean channel difference of two images over rect.
double meanDifference(const QImage& a, const QImage& b, const QRect& rect) {
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * rect.width() * rect.height());
}

// A document of n diagrams, each kDoc.
TarloDocument copies(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += kDoc;
    return Tarlo::parse(text);
}

// A window's canvas over doc, 900 x 600.
struct Screen {
    CanvasController camera;
    InfiniteCanvas view{&camera};
    DocumentCanvas canvas{view.contentRoot(), &camera};
    explicit Screen(const TarloDocument& doc, ColorScheme scheme = ColorScheme::light) {
        view.resize(900, 600);
        view.show();
        view.setColorScheme(scheme);
        CardEnvironment env;
        env.scheme = scheme;
        canvas.setEnvironment(env);
        canvas.setDocument(doc);
    }
};

// The cards of doc as drawn off screen: exactly, straight into the target.
struct Exact {
    QGraphicsRectItem root;
    DocumentCanvas canvas{&root, nullptr};
    explicit Exact(const TarloDocument& doc) {
        CardEnvironment env;
        env.staticRender = true;
        canvas.setEnvironment(env);
        canvas.setDocument(doc);
    }
};

using test::FrameBudget;

TEST(CachedCard, ScreenFramesMatchTheExactDrawing) {
    FrameBudget unlimited(std::chrono::hours(1)); // each frame here draws every image it needs
    TarloDocument doc = Tarlo::parse(kDoc);
    Screen screen(doc);
    auto& [camera, view, canvas] = screen;
    auto* card = dynamic_cast<DiagramCard*>(canvas.card(0));
    ASSERT_TRUE(card);

    Exact drawn(doc);
    DocumentCanvas& exact = drawn.canvas;

    struct Case {
        const char* name;
        double scale;
        QPointF offset;
        int renders; // the second render at one zoom uses the image made for it
    } cases[] = {
        {"zoom-step image", 0.7, {13, 7}, 1},
        {"image at the settled zoom", 0.7, {13, 7}, 2},
        {"part in view, zoomed in", 5, {-900, -600}, 1},
        {"part in view at the settled zoom", 5, {-900, -600}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.apply({c.scale * 1.01, c.offset}); // a different zoom first, so nothing has settled
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&frame);
        camera.apply({c.scale, c.offset});
        for (int i = 0; i < c.renders; ++i) view.viewport()->render(&frame);

        QImage reference(frame.size(), QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(reference);
        reference.fill(Qt::white);
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(c.offset);
        p.scale(c.scale, c.scale);
        p.translate(exact.card(0)->pos());
        exact.card(0)->paint(&p, nullptr, nullptr);
        p.end();

        QRectF shown = QTransform(c.scale, 0, 0, c.scale, c.offset.x(), c.offset.y())
                           .mapRect(QRectF(card->pos(), card->size()))
                           .adjusted(8, 8, -8, -8) &
                       QRectF(frame.rect());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_LT(meanDifference(frame, reference, shown.toAlignedRect()), 2.5);
    }
}

TEST(CachedCard, ZoomStepsDrawWithinTheFrameBudgetAndSettleSharp) {
    TarloDocument doc = copies(8);
    Screen screen(doc);
    auto& [camera, view, canvas] = screen;
    std::vector<CachedCard*> cards;
    for (QGraphicsItem* item : view.scene()->items())
        if (auto* card = dynamic_cast<CachedCard*>(item)) cards.push_back(card);
    ASSERT_GT(cards.size(), 1u);
    FrameBudget restore(CachedCard::defaultFrameBudget);

    struct Case {
        const char* name;
        double from, to;
        QPointF offset;
    } cases[] = {
        {"zooming in", 0.3, 0.7, {20, 20}},
        {"zooming out", 0.9, 0.4, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every card drawn once, as when the document opens on the whole of it.
        CachedCard::setFrameBudget(std::chrono::hours(1), FrameBudget::kWholeFrame);
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        for (double scale : {0.15, c.from}) {
            camera.apply({scale, c.offset});
            view.viewport()->render(&frame);
        }
        for (CachedCard* card : cards) ASSERT_TRUE(CardImageCache::nearest(card, 0).image);
        QApplication::processEvents();

        CachedCard::setFrameBudget(std::chrono::nanoseconds(0),
                                   FrameBudget::kWholeFrame); // one image a frame
        camera.apply({c.to, c.offset});
        int64_t before = CardImageCache::builds();
        view.viewport()->render(&frame);
        EXPECT_LE(CardImageCache::builds() - before, 1);

        // The cards ask for the frames that make them sharp themselves.
        int step = CachedCard::zoomStep(c.to);
        QRectF viewport(QPointF(), QSizeF(view.viewport()->size()));
        auto at = [&](CachedCard* card) {
            return QTransform(c.to, 0, 0, c.to, c.offset.x(), c.offset.y())
                .mapRect(QRectF(card->pos(), card->size()));
        };
        EXPECT_TRUE(::tarlo::testing::waitUntil(
            [&] {
                return std::all_of(cards.begin(), cards.end(), [&](CachedCard* card) {
                    return !at(card).intersects(viewport) || CardImageCache::find(card, step);
                });
            },
            10000));
        int shown = 0;
        for (CachedCard* card : cards) {
            bool visible = at(card).intersects(viewport);
            shown += visible;
            EXPECT_EQ(CardImageCache::find(card, step) != nullptr, visible) << "card at " << at(card).y();
        }
        EXPECT_GT(shown, 1);
    }
}

// Pixels that differ by more than rounding in some channel.
bool differs(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) > 12 || std::abs(qGreen(a) - qGreen(b)) > 12 ||
           std::abs(qBlue(a) - qBlue(b)) > 12;
}

// The view's frame without its cards.
QImage backgroundOf(InfiniteCanvas& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.contentRoot()->setVisible(false);
    view.viewport()->render(&image);
    view.contentRoot()->setVisible(true);
    return image;
}

TEST(CachedCard, ACardFirstSeenZoomedInDrawsOneTileAFrameOverItsPlaceholder) {
    // Zoomed in deep, a card draws the tiles in view; past the budget the tiles not drawn yet
    // show the card's placeholder, never the canvas behind, rather than every tile at once.
    TarloDocument doc = Tarlo::parse(kDoc);
    Screen screen(doc);
    auto& [camera, view, canvas] = screen;
    CanvasCard* card = canvas.card(0);
    ASSERT_TRUE(card);
    FrameBudget oneImage(std::chrono::nanoseconds(0));
    camera.apply({4, QPointF(10, 10) - 4 * card->pos()});
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int64_t before = CardImageCache::builds();
    view.viewport()->render(&frame);
    EXPECT_EQ(CardImageCache::builds() - before, 1);
    // The card's border runs down its left edge, through the second row of tiles (from device
    // row 10 + 512), which no image has reached yet.
    QImage background = backgroundOf(view);
    int border = 0;
    for (int y = 530; y < frame.height() - 5; ++y)
        for (int x = 8; x < 16; ++x) border += differs(frame.pixel(x, y), background.pixel(x, y));
    EXPECT_GT(border, 40) << "the placeholder shows where the tile is not drawn yet";
    // The tiles follow, one a frame.
    int64_t drawn = 0;
    EXPECT_TRUE(::tarlo::testing::waitUntil(
        [&, &view = view] { // clang before 16 captures no structured binding
            int64_t at = CardImageCache::builds();
            view.viewport()->render(&frame);
            QApplication::processEvents();
            drawn = CardImageCache::builds() - at;
            return drawn == 0;
        },
        10000));
    EXPECT_GT(CardImageCache::builds() - before, 4); // several tiles were in view
}

TEST(CachedCard, ZoomingShowsEveryCardAndEndsSharp) {
    // A zoom sweep that may draw one image a frame: a card whose image is not ready shows one
    // of its others scaled, never nothing, and the sharp image follows once the zoom holds.
    TarloDocument doc = copies(16);
    Screen screen(doc);
    auto& [camera, view, canvas] = screen;
    view.setContentSize(canvas.contentSize());

    Exact drawn(doc);
    DocumentCanvas& exact = drawn.canvas;
    int cards = static_cast<int>(doc.blocks.size());
    ASSERT_GT(cards, 1);

    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The background alone, and the exact cards drawn over it, at the camera's transform.
    auto drawnAt = [&](double scale, QPointF offset, const QImage& under, int only) {
        QImage image = under.copy();
        prepareDiagramImage(image);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(offset);
        p.scale(scale, scale);
        for (int i = 0; i < cards; ++i) {
            if (only >= 0 && i != only) continue;
            p.save();
            p.translate(exact.card(i)->pos());
            exact.card(i)->paint(&p, nullptr, nullptr);
            p.restore();
        }
        return image;
    };

    FrameBudget restore(std::chrono::hours(1));
    camera.apply({0.15, QPointF(20, 20)});
    // Zooms in on the middle card, so cards stay in view.
    CanvasCard* middle = canvas.card(cards / 2);
    QPointF centre = QPointF(20, 20) +
                     0.15 * (middle->pos() + QPointF(middle->size().width(), middle->size().height()) / 2);
    view.viewport()->render(&frame); // the document opens on the whole of it
    CachedCard::setFrameBudget(std::chrono::nanoseconds(0), FrameBudget::kWholeFrame);
    int checked = 0;
    for (double s = 0.15; s < 5; s *= 1.5) { // past the neighbouring steps' images
        camera.zoomTo(s, centre);
        view.viewport()->render(&frame);
        // Blank cards leave the background where their ink should be.
        QImage background = backgroundOf(view);
        for (int i = 0; i < cards; ++i) {
            QImage ink = drawnAt(camera.scale(), camera.offset(), background, i);
            int inked = 0, shown = 0;
            for (int y = 0; y < ink.height(); ++y) {
                auto* bg = reinterpret_cast<const QRgb*>(background.constScanLine(y));
                auto* in = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
                auto* on = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = 0; x < ink.width(); ++x)
                    if (differs(in[x], bg[x])) {
                        ++inked;
                        shown += differs(on[x], bg[x]);
                    }
            }
            if (inked < 200) continue; // out of view, or only its blank middle in view
            ++checked;
            // A scaled stand-in blurs the ink, a blank card shows none of it.
            EXPECT_GT(shown, inked / 4) << "card " << i << " at zoom " << s;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(checked, cards);

    // Held still, the cards turn sharp in the frames they ask for.
    QImage settled;
    EXPECT_TRUE(::tarlo::testing::waitUntil(
        [&, &view = view] {
            view.viewport()->render(&frame);
            QApplication::processEvents();
            if (frame == settled) return true;
            settled = frame;
            return false;
        },
        10000));
    QImage background = backgroundOf(view);
    QImage reference = drawnAt(camera.scale(), camera.offset(), background, -1);
    EXPECT_LT(meanDifference(frame, reference, frame.rect()), 2.5);
}

// Renders frames, handling the events the cards ask for between them, until one equals the last.
QImage settledFrame(InfiniteCanvas& view) {
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied), last;
    EXPECT_TRUE(::tarlo::testing::waitUntil(
        [&] {
            view.viewport()->render(&frame);
            QApplication::processEvents();
            if (frame == last) return true;
            last = frame.copy();
            return false;
        },
        10000));
    return frame;
}

TEST(CachedCard, TheFrameSettledAfterAZoomIsTheFrameDrawnWithoutOne) {
    // While the zoom moves, images are scaled from their nearest pixels; once it holds still the
    // frame is, byte for byte, that of a view that jumped straight there.
    TarloDocument doc = copies(6);
    FrameBudget restore(CachedCard::defaultFrameBudget);
    const CanvasCamera end{0.83, QPointF(15, 9)};
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        Screen moved(doc, scheme), still(doc, scheme);
        QImage frame(moved.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        for (double s = 0.3; s < end.scale; s *= 1.1) {
            moved.camera.apply({s, end.offset});
            moved.view.viewport()->render(&frame);
        }
        moved.camera.apply(end);
        moved.view.viewport()->render(&frame);
        QImage moving = frame.copy();

        still.camera.apply(end);
        QImage settled = settledFrame(moved.view);
        EXPECT_TRUE(settled == settledFrame(still.view));
        EXPECT_FALSE(settled == moving); // the zoom's frames were drawn the cheap way
    }
}

TEST(CachedCard, CardsDrawnWhileTheZoomMovesPaintAgainOnceItHolds) {
    // On screen no one renders again: the cards ask for the frame that draws them settled.
    TarloDocument doc = copies(4);
    Screen screen(doc);
    auto& [camera, view, canvas] = screen;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FrameBudget unlimited(std::chrono::hours(1)); // no stand-ins, which ask for frames of their own
    std::vector<CachedCard*> cards;
    for (QGraphicsItem* item : view.scene()->items())
        if (auto* card = dynamic_cast<CachedCard*>(item)) cards.push_back(card);
    ASSERT_FALSE(cards.empty());
    for (double s = 0.4; s < 0.9; s *= 1.1) {
        camera.apply({s, QPointF(10, 10)});
        QApplication::processEvents(); // the frame of this zoom
    }
    // The copy at the exact scale is made only by a settled frame.
    auto exact = [&](CachedCard* card) {
        return CardImageCache::find(card, std::numeric_limits<int>::max()) != nullptr;
    };
    EXPECT_TRUE(std::none_of(cards.begin(), cards.end(), exact));
    // Those in view at the end; a card the zoom left behind has no frame to settle in.
    QRectF viewport(QPointF(), QSizeF(view.viewport()->size()));
    std::erase_if(cards, [&](CachedCard* card) { return !card->sceneBoundingRect().intersects(viewport); });
    ASSERT_GT(cards.size(), 1u);
    EXPECT_TRUE(
        ::tarlo::testing::waitUntil([&] { return std::all_of(cards.begin(), cards.end(), exact); }, 5000));
}

TEST(CachedCard, ASlowCardShowsItsPlaceholderUntilAWorkerHasDrawnIt) {
    // A git graph of a thousand lines: its frames never wait for its drawing.
    std::string text;
    for (const auto& kind : testing::scaledKinds())
        if (kind.name == std::string("gitgraph")) text = kind.document(1000);
    TarloDocument doc = Tarlo::parse(text);
    Screen screen(doc);
    auto& [camera, view, canvas] = screen;
    auto* card = dynamic_cast<DiagramCard*>(canvas.card(0));
    ASSERT_TRUE(card);
    ASSERT_TRUE(testing::waitUntil([&] { return !card->layingOut(); })); // a worker lays it out too
    const CanvasCamera at{0.2, QPointF(10, 10)};
    camera.apply(at);
    const int64_t builds = CardImageCache::builds();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&frame);
    EXPECT_TRUE(card->drawingElsewhere());
    EXPECT_EQ(CardImageCache::builds(), builds) << "nothing was drawn on the main thread";
    QRect shown = QTransform(at.scale, 0, 0, at.scale, at.offset.x(), at.offset.y())
                      .mapRect(QRectF(card->pos(), card->size()))
                      .toAlignedRect()
                      .adjusted(8, 8, -8, -8) &
                  frame.rect();
    ASSERT_FALSE(shown.isEmpty());
    std::set<QRgb> placeholder;
    for (int y = shown.top(); y <= shown.bottom(); y += 4)
        for (int x = shown.left(); x <= shown.right(); x += 4) placeholder.insert(frame.pixel(x, y));
    EXPECT_LE(placeholder.size(), 2u) << "the card's background alone";

    ASSERT_TRUE(testing::waitUntil([&] { return !card->drawingElsewhere(); }));
    view.viewport()->render(&frame);
    Exact drawn(doc);
    QImage reference(frame.size(), QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(reference);
    reference.fill(Qt::white);
    QPainter p(&reference);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(at.offset);
    p.scale(at.scale, at.scale);
    p.translate(drawn.canvas.card(0)->pos());
    drawn.canvas.card(0)->paint(&p, nullptr, nullptr);
    p.end();
    EXPECT_LT(meanDifference(frame, reference, shown), 2.5) << "the worker's image is the card's drawing";
}

} // namespace
} // namespace tarlo
