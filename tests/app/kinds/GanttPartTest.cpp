// A long gantt chart drawn a part at a time (as a card's tiles are) looks exactly like the same
// part of the whole drawing: rows outside the part are skipped, none inside it.
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(GanttPart, APartDrawnAloneMatchesTheWholeDrawing) {
    std::string body = "```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n";
    for (int i = 0; i < 60; ++i)
        body += "  Task " + std::to_string(i) + " :t" + std::to_string(i) + ", 2024-01-" +
                (i % 20 + 1 < 10 ? "0" : "") + std::to_string(i % 20 + 1) + ", " + std::to_string(i % 4 + 1) +
                "d\n";
    Diagram d = Tarlo::parse(body + "```\n").diagrams().at(0);
    LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig::defaults(), CachingTextMeasurer());
    const Appearance& a = Appearance::of(ColorScheme::light);
    auto draw = [&](QSize size, QPoint origin) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(-origin);
        drawDiagram(p, laid, TarloTheme(), a);
        return image;
    };
    QImage whole = draw(QSize(int(laid.bounds.size.width), int(laid.bounds.size.height)), {});
    ASSERT_GT(whole.height(), 1000);
    // Parts that take only the last two rows of pixels of a bar and of a title.
    const GanttBar& bar = laid.bars.at(40);
    QRect barEdge(int(bar.barFrame.origin.x), int(bar.barFrame.origin.y + bar.barFrame.size.height) - 2,
                  int(bar.barFrame.size.width), 30);
    QRect titleEdge(0, int(bar.labelFrame.origin.y + bar.labelFrame.size.height) - 2, 200, 30);
    struct Part {
        const char* name;
        QRect rect;
    } parts[] = {{"the middle rows", {0, 900, 400, 130}},
                 {"a bar's lower edge", barEdge},
                 {"a title's lower edge", titleEdge}};
    for (const Part& part : parts) {
        QImage alone = draw(part.rect.size(), part.rect.topLeft());
        EXPECT_EQ(alone, whole.copy(part.rect)) << part.name;
        bool drawn = false;
        for (int y = 0; y < alone.height() && !drawn; ++y)
            for (int x = 0; x < alone.width() && !drawn; ++x) drawn = qAlpha(alone.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << part.name << " shows something";
    }
}

} // namespace
} // namespace tarlo
