/*
 * Renders parsed documents to images without a window and judges the result by its pixels. A
 * DocumentCanvas built on the same document supplies the expected size and the place of a card, so
 * the image is compared with the real layout and not with fixed numbers. Comments reach the
 * renderer through a sidecar file found from the document's path, and a stored setting can hide
 * them.
 */
#include "app/canvas/DocumentRender.h"
#include "app/canvas/DocumentCanvas.h"
#include "engine/Tarlo.h"

#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "engine/io/FileIO.h"

#include <QGraphicsRectItem>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(DocumentRender, DrawsTheCanvasAtTheScaleAndRefusesHugeImages) {
    TarloDocument doc = Tarlo::parse("# Plan\n\nSome prose.\n\n```mermaid\nflowchart TD\n  A --> B\n```\n");
    QImage image = renderDocumentImage(doc, {}, 2);
    ASSERT_FALSE(image.isNull());
    QGraphicsRectItem root;
    DocumentCanvas canvas(&root, nullptr);
    canvas.setDocument(doc);
    // Rounded up, so a fractional last pixel is kept and the right edge is not cut.
    EXPECT_EQ(image.width(), static_cast<int>(std::ceil(canvas.contentSize().width() * 2)));
    // A point close to the corner serves as the page colour. Every third pixel in both directions
    // is then compared with it, enough to show that something was drawn.
    QColor page = image.pixelColor(2, 2);
    int inked = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) inked += image.pixelColor(x, y) != page;
    EXPECT_GT(inked, 100);
    // The same document at a scale of 100 must throw rather than return an image.
    EXPECT_THROW(renderDocumentImage(doc, {}, 100), std::runtime_error);
}

// A pin is drawn where its comment sits on its card, unless hints and comments are hidden.
TEST(DocumentRender, DrawsCommentPinsUnlessHidden) {
    QTemporaryDir dir;
    // Sends the user settings into the temporary folder. It has to run before the first QSettings
    // object is made, which would otherwise use the real location.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    std::string path = dir.filePath("plan.tarlo.md").toStdString();
    const std::string text = "# Plan\n\n```mermaid\nflowchart LR\nbuild[Build] --> ship\n```\n";
    writeFileAtomically(path, text);
    // The anchor names block 1, the diagram, and a place given as fractions of its card: 0.05 of
    // the width and 0.1 of the height.
    Comment pin{"6A1B7C2D-0000-4000-8000-000000000001",   7, {}, "why?", std::nullopt,
                CommentBlockAnchor{1, QPointF(0.05, 0.1)}};
    writeFileAtomically(CommentStore::sidecarPath(path), encodeComments({pin}));
    TarloDocument doc = Tarlo::parse(text);

    QGraphicsRectItem root;
    DocumentCanvas canvas(&root, nullptr);
    canvas.setDocument(doc);
    QRectF card = canvas.cardFrames().outer().at(1);
    // Turns the fractions into a point on the canvas, then goes 7 to the left, still on the pin.
    // On a card 200 by 100 that is (10, 10) and then (3, 10) from its corner. At a scale of 1
    // canvas points are image pixels.
    QPoint at =
        (card.topLeft() + QPointF(0.05 * card.width(), 0.1 * card.height()) + QPointF(-7, 0)).toPoint();
    auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; };

    EXPECT_TRUE(isRed(renderDocumentImage(doc, {}, 1, path).pixelColor(at)));
    // Without a path there is no sidecar to read, so the same pixel has no pin.
    EXPECT_FALSE(isRed(renderDocumentImage(doc, {}, 1).pixelColor(at)));
    QSettings("tarlo", "tarlo").setValue("hints.visible", false);
    EXPECT_FALSE(isRed(renderDocumentImage(doc, {}, 1, path).pixelColor(at)));
    // Puts the default back, so that later tests do not run with hints hidden.
    QSettings("tarlo", "tarlo").remove("hints.visible");
}

} // namespace
} // namespace tarlo
