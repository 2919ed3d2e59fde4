// The public draw passes: the element filter leaves out exactly the elements it refuses, and a
// diagram resolved once is what the passes read.
#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramContentView.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/DiagramDispatch.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Paints small flowcharts onto transparent images and compares the results pixel by pixel.
// Whatever stays transparent was not drawn, which is how a refused element is detected within its
// frame. Both tests parse and lay out a diagram once, then paint that same layout through
// different passes, so a difference can come only from the filter or the resolved data. The render
// hints are fixed here because images made with different hints would not compare equal.
QImage paint(const LaidOutDiagram& laid, const std::function<void(QPainter&)>& draw) {
    QImage image(static_cast<int>(laid.bounds.size.width) + 1, static_cast<int>(laid.bounds.size.height) + 1,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter);
    return image;
}

// The frame is shrunk by 3 on each side, so an edge that still ends at the border, or its smoothed
// pixels, does not count as part of the node.
bool blankInside(const QImage& image, const Rect& r) {
    for (int y = static_cast<int>(r.origin.y) + 3; y < static_cast<int>(r.origin.y + r.size.height) - 3; ++y)
        for (int x = static_cast<int>(r.origin.x) + 3; x < static_cast<int>(r.origin.x + r.size.width) - 3;
             ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

TEST(DiagramPasses, FilterLeavesOutTheRefusedElementOnly) {
    HeuristicTextMeasurer measurer;
    LaidOutDiagram laid = DiagramLayout::layout(parseDiagramBody({"flowchart LR", "A[Drag me] --> B[Stay]"}),
                                                LayoutConfig::defaults(), measurer);
    ASSERT_EQ(laid.nodes.size(), 2u);
    const TarloTheme theme;
    const Appearance& a = Appearance::of(ColorScheme::light);
    const std::string dragged = laid.nodes[0].id;

    QImage whole = paint(laid, [&](QPainter& p) { drawDiagram(p, laid, theme, a); });
    QImage all = paint(laid, [&](QPainter& p) { drawGraphSurface(p, laid, {theme, a}); });
    QImage rest = paint(laid, [&](QPainter& p) {
        // The filter returns true for what is to be drawn; only the first node's id is refused, so
        // the edge and the other node remain.
        drawGraphSurface(p, laid, {theme, a}, [&](const std::string& id) { return id != dragged; });
    });

    EXPECT_EQ(all, whole) << "the passes in order draw what drawDiagram draws";
    EXPECT_FALSE(blankInside(whole, laid.nodes[0].frame));
    EXPECT_TRUE(blankInside(rest, laid.nodes[0].frame)) << "the dragged node is not drawn";
    EXPECT_FALSE(blankInside(rest, laid.nodes[1].frame)) << "the other node still is";
}

TEST(DiagramPasses, ReadTheResolvedDiagramTheyAreGiven) {
    HeuristicTextMeasurer measurer;
    LaidOutDiagram laid = DiagramLayout::layout(
        parseDiagramBody({"flowchart LR", "A[One] -->|go on| B[Two]", "B -.-> C((Three))"}),
        LayoutConfig::defaults(), measurer);
    ASSERT_EQ(laid.nodes.size(), 3u);
    const TarloTheme theme;
    const Appearance& a = Appearance::of(ColorScheme::dark);
    ResolvedDiagram resolved = resolveDiagram(laid, theme, a);

    QImage fresh = paint(laid, [&](QPainter& p) { drawGraphSurface(p, laid, {theme, a}); });
    // Passing the resolved diagram must not change the picture, only spare the passes from
    // resolving it again.
    EXPECT_EQ(paint(laid, [&](QPainter& p) { drawGraphSurface(p, laid, {theme, a, &resolved}); }), fresh);
    // Resolved from an empty diagram, so it holds nothing that fits the three nodes; the passes
    // have to notice this and resolve for themselves.
    const ResolvedDiagram other = resolveDiagram(LaidOutDiagram{}, theme, a);
    EXPECT_EQ(paint(laid,
                    [&](QPainter& p) {
                        drawGraphSurface(p, laid, {theme, a, &other});
                    }),
              fresh)
        << "a resolution of another diagram is not used";

    // Red comes from neither the theme nor the source. It can reach the image only if the pass
    // reads this resolved entry instead of working out the colours anew.
    resolved.nodes[1].colors.fill = QColor(255, 0, 0);
    QImage tinted = paint(laid, [&](QPainter& p) { drawNodes(p, laid, {theme, a, &resolved}); });
    const Rect& frame = laid.nodes[1].frame;
    // Six pixels in from the corner is past the border and clear of the centred label, so the
    // pixel shows the plain fill.
    EXPECT_EQ(tinted.pixelColor(static_cast<int>(frame.origin.x) + 6, static_cast<int>(frame.origin.y) + 6),
              QColor(255, 0, 0));
}

} // namespace
} // namespace tarlo
