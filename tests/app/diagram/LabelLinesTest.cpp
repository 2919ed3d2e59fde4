// Labels are drawn from the lines the measurer broke them into: Markdown labels keep their
// styled runs across those lines, and group captions show every line the header was sized for.
#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/parse/DiagramDispatch.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarlo {
namespace {

// The text under the runs of markdown's formats that set this weight, runs joined by spaces.
QString runsOfWeight(const MarkdownLines& lines, int weight) {
    // Only an exact weight match counts, and start and length index the broken text, in UTF-16
    // units as QString counts them.
    QStringList runs;
    for (const QTextLayout::FormatRange& f : lines.formats)
        if (f.format.fontWeight() == weight) runs.push_back(lines.text.mid(f.start, f.length));
    // A bold phrase that wraps must arrive as one range per line. A single range over the break
    // would carry the line separator into the result, while the space put here gives back the
    // phrase as written.
    return runs.join(QLatin1Char(' '));
}

struct MarkdownCase {
    const char* name;
    const char* markdown;
    const char* plain; // the text drawn, markers gone
    double width;
    const char* bold; // the text set bold
};

TEST(LabelLines, MarkdownBreaksWhereTheMeasurerBreaksItsText) {
    // The narrow widths force wrapping. The 400 of the line break case leaves the newline as the
    // break under test.
    const MarkdownCase cases[] = {
        {"strong word first", "**Authorise** the card payment with the issuing bank before capture",
         "Authorise the card payment with the issuing bank before capture", 150, "Authorise"},
        {"strong run across breaks", "the **card payment with the issuing bank** today",
         "the card payment with the issuing bank today", 90, "card payment with the issuing bank"},
        {"line break kept", "one **two**\nthree four", "one two\nthree four", 400, "two"},
        {"wide characters", "**Größe** naïve café 😀 und 東京 weiter", "Größe naïve café 😀 und 東京 weiter",
         70, "Größe"},
        {"no markup", "plain words only here", "plain words only here", 60, ""},
    };
    for (const MarkdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownLines lines = markdownLines(c.markdown, MeasuredFont::nodeBody, c.width, Qt::blue);
        // The expected breaks come from the measurer at the same font and width, not from fixed
        // strings, so the check doesn't depend on the fonts installed.
        EXPECT_EQ(lines.text, measuredLines(c.plain, MeasuredFont::nodeBody, c.width));
        EXPECT_EQ(runsOfWeight(lines, QFont::Bold), QString::fromUtf8(c.bold));
    }
}

TEST(LabelLines, GroupCaptionShowsEveryMeasuredLineInsideItsHeader) {
    Diagram d = parseDiagramBody({"flowchart LR", "subgraph G[Payments]", "A[Start] --> B[Stop]", "end"});
    ASSERT_EQ(d.groups.size(), 1u);
    // Set before the layout runs, because the header is sized from the caption.
    d.groups[0].caption = "every card payment goes through the issuing bank and is captured only after the "
                          "fraud checks pass, then settled overnight";
    LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig::defaults(), textMeasurer());
    ASSERT_EQ(laid.groups.size(), 1u);
    const TarloTheme theme;
    const Appearance& a = Appearance::of(ColorScheme::light);
    ResolvedDiagram resolved = resolveDiagram(laid, theme, a);
    ASSERT_GE(resolved.labels.groupCaptions[0].lines.size(), 3u) << "the caption takes three lines";

    // The cast drops the fraction, so one more pixel keeps the far edge inside: 240.6 gives 241.
    QImage image(static_cast<int>(laid.bounds.size.width) + 1, static_cast<int>(laid.bounds.size.height) + 1,
                 QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(image);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Groups alone are drawn, so no node or edge can be mistaken for caption ink.
        drawGroups(p, laid, {theme, a, &resolved});
    }
    const Rect& frame = laid.groups[0].frame;
    double contentTop = laid.bounds.size.height;
    for (const LaidOutNode& n : laid.nodes) contentTop = std::min(contentTop, n.frame.origin.y);
    // Stays -1 when nothing is drawn, which fails the third line check below.
    int lowestInk = -1;
    // Rows run downwards, so the last hit is the lowest. The inset of 3 skips the frame's edges,
    // and the alpha threshold skips faint pixels.
    for (int y = static_cast<int>(frame.origin.y) + 3; y < static_cast<int>(contentTop); ++y)
        for (int x = static_cast<int>(frame.origin.x) + 3;
             x < static_cast<int>(frame.origin.x + frame.size.width) - 3; ++x)
            if (qAlpha(image.pixel(x, y)) > 100) lowestInk = y;

    // Metrics are taken for the image, so they follow its resolution.
    QFontMetricsF label(diagramFont(11, FontWeight::semibold), &image);
    QFontMetricsF caption(measuredFont(MeasuredFont::nodeCaption), &image);
    // With the frame at 20, a label height of 14 and a caption height of 13, this is 20 + 6 + 14 +
    // 2 + 26 = 68. Two caption lines alone would end there.
    double thirdLineTop = frame.origin.y + 6 + label.height() + 2 + 2 * caption.height();
    EXPECT_GT(lowestInk, thirdLineTop) << "the third line is drawn";
    EXPECT_LT(lowestInk, contentTop) << "and stays above the group's content";
}

} // namespace
} // namespace tarlo
