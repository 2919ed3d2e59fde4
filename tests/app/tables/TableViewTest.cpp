// The drawn table: the text of a column's widest cell is drawn whole, as it is when the column
// has room to spare, at every device scale.
#include "app/tables/TableView.h"
#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Size and drawing are both in device pixels: the layout's bounds times the scale, with 2 pixels
// added because the int conversion drops the fraction. Two layouts with equal bounds therefore
// give images that can be compared pixel by pixel.
QImage drawn(const LaidOutDiagram& laid, double scale) {
    QImage image(int(laid.bounds.size.width * scale) + 2, int(laid.bounds.size.height * scale) + 2,
                 QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(image);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    TarloTheme theme;
    drawTableView(p, laid, KindEnv{theme, Appearance::of(ColorScheme::light), {}});
    return image;
}

TEST(TableView, WidestCellTextIsNotCut) {
    const char* cells[] = {"a longer note that wraps", "wwwwwwwwwwwwwwwwww", "Überschrift — 日本語のセル"};
    for (const char* text : cells) {
        std::string doc =
            std::string("| Name | Notes | Size |\n|---|---|--:|\n| beta | ") + text + " | 3 |\n";
        const Diagram* table = nullptr;
        TarloDocument parsed = Tarlo::parse(doc);
        for (const DocBlock& b : parsed.blocks)
            if (b.diagram()) table = b.diagram();
        ASSERT_TRUE(table) << text;
        LaidOutDiagram laid = DiagramLayout::layout(*table, LayoutConfig{}, CachingTextMeasurer());
        ASSERT_TRUE(laid.table) << text;
        // The copy differs in the width of column 1 alone. Its bounds and the width of column 0
        // stay, so both images have the same size and the cell starts at the same place; text that
        // was cut or wrapped for lack of room would show as differing pixels.
        LaidOutDiagram roomy = laid;
        roomy.table->columnWidths[1] += 80;
        for (double scale : {1.0, 2.0}) {
            QImage tight = drawn(laid, scale), loose = drawn(roomy, scale);
            double left = laid.table->columnEdges[1], right = laid.table->columnEdges[2];
            double top = laid.table->headerHeight;
            // The cell is inset by 2 device pixels on each side to keep its borders out of the
            // comparison. Edges at 60 and 200 would compare x from 122 up to 398 at scale 2.
            QRect cell = QRectF(left * scale + 2, top * scale + 2, (right - left) * scale - 4,
                                laid.table->rowHeight * scale - 4)
                             .toAlignedRect();
            int differing = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    differing += tight.pixel(x, y) != loose.pixel(x, y);
            EXPECT_EQ(differing, 0) << text << " at scale " << scale;
        }
    }
}

// "No matching rows" takes a row when a filter hides every row; a table without rows shows its
// header alone.
TEST(TableView, ATableWithoutRowsShowsItsHeaderAlone) {
    // The first count is the rows left after filtering, the second the rows the table has. Only 0
    // of 3 earns the placeholder row; 0 of 0 does not.
    TableViewState state;
    EXPECT_EQ(drawnRowCount(0, 0, state), 0u);
    EXPECT_EQ(drawnRowCount(0, 3, state), 1u);
    EXPECT_EQ(drawnRowCount(2, 3, state), 2u);
    // The ghost row counts as a drawn row even in a table that has none of its own.
    state.ghostRow = true;
    EXPECT_EQ(drawnRowCount(0, 0, state), 1u);
}

} // namespace
} // namespace tarlo
