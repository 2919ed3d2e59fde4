#include "app/canvas/DocumentRender.h"
#include "app/canvas/DocumentCanvas.h"
#include "engine/Tarlo.h"

#include <QGraphicsRectItem>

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
    EXPECT_EQ(image.width(), static_cast<int>(std::ceil(canvas.contentSize().width() * 2)));
    QColor page = image.pixelColor(2, 2);
    int inked = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) inked += image.pixelColor(x, y) != page;
    EXPECT_GT(inked, 100);
    EXPECT_THROW(renderDocumentImage(doc, {}, 100), std::runtime_error);
}

} // namespace
} // namespace tarlo
