// Journey markers, timeline periods and quadrant points take their colours from the diagram
// resolved once with its appearance, not from a lookup while painting.
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramPasses.h"
#include "app/kinds/JourneyView.h"
#include "app/kinds/QuadrantView.h"
#include "app/kinds/TimelineView.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DirectiveParser.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// One row drives both tests. The directive in `directives`, the index `mark`, the spot from
// `centre` and the colour from `styled` must all mean the same mark; if one drifts, the row
// compares the colours of two different marks.
struct Case {
    const char* name;
    std::vector<std::string> body, directives;
    MarkResolver resolve;
    DiagramView draw;
    size_t mark;                            // the mark to tint
    Point (*centre)(const LaidOutDiagram&); // a spot inside that mark, clear of its text
    QColor (*styled)(const Appearance&);    // the colour the directives give it
};

// Each row styles the second item, so a resolver that coloured the first one instead would be
// caught. In the quadrant row the marks of the quadrants come before those of the points, which
// puts point B, index 1 among the points, at kQuadrants + 1.
const Case cases[] = {
    {"journeyStep",
     {"journey", "section S", "Find: 2: Ana", "Pay: 5: Ana"},
     {"style Pay fill:purple"},
     &journeyMarks,
     &drawJourneyView,
     1,
     [](const LaidOutDiagram& l) {
         Point c = l.journeyLaid->steps[1].markerPoint;
         return Point{c.x - 6, c.y};
     },
     [](const Appearance& a) { return a.purple; }},
    {"timelinePeriod",
     {"timeline", "2024 : One", "2025 : Two"},
     {"style 2025 fill:teal"},
     &timelineMarks,
     &drawTimelineView,
     1,
     [](const LaidOutDiagram& l) {
         Point c = l.timelineLaid->periods[1].axisPoint; // the leader to the events starts at the centre
         return Point{c.x - 3, c.y - 2};
     },
     [](const Appearance& a) { return a.teal; }},
    {"quadrantPoint",
     {"quadrantChart", "A: [0.3, 0.6]", "B: [0.7, 0.2]"},
     {"style B fill:pink"},
     &quadrantMarks,
     &drawQuadrantView,
     kQuadrants + 1,
     [](const LaidOutDiagram& l) {
         return QuadrantGeometry::plotPoint(l.quadrant->points[1].x, l.quadrant->points[1].y);
     },
     [](const Appearance& a) { return a.pink; }},
};

// The body is parsed first because the directive lines are then applied to the diagram it
// produced.
LaidOutDiagram laidOut(const Case& c) {
    Diagram d = parseDiagramBody(c.body);
    parseDirectiveLines(c.directives, d, 1);
    HeuristicTextMeasurer measurer;
    return DiagramLayout::layout(d, LayoutConfig::defaults(), measurer);
}

// Paints at one unit per pixel and reads back a single pixel. The extra pixel each way makes up
// for the truncating cast: a width of 100.5 gives 101 columns, not 100.
QColor pixelAt(const LaidOutDiagram& laid, Point at, const std::function<void(QPainter&)>& draw) {
    QImage image(static_cast<int>(laid.bounds.size.width) + 1, static_cast<int>(laid.bounds.size.height) + 1,
                 QImage::Format_ARGB32_Premultiplied);
    // A spot the view leaves unpainted reads back with alpha 0, so it can't pass for an opaque
    // colour.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image.pixelColor(static_cast<int>(at.x), static_cast<int>(at.y));
}

TEST(KindMarks, ResolvedWithTheDiagramByTheKindsRow) {
    const TarloTheme theme;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        for (const Case& c : cases) {
            LaidOutDiagram laid = laidOut(c);
            std::vector<MarkColors> marks = resolveDiagram(laid, theme, a).marks;
            std::vector<MarkColors> own = c.resolve(laid, theme, a);
            // The loop below indexes both lists with one counter, so a difference in length has to
            // stop the test here.
            ASSERT_EQ(marks.size(), own.size()) << c.name;
            for (size_t i = 0; i < marks.size(); ++i) {
                EXPECT_EQ(marks[i].fill, own[i].fill) << c.name << " " << i;
                EXPECT_EQ(marks[i].boxFill, own[i].boxFill) << c.name << " " << i;
                EXPECT_EQ(marks[i].boxOutline, own[i].boxOutline) << c.name << " " << i;
            }
            ASSERT_GT(marks.size(), c.mark) << c.name;
            // Checked in both schemes, since the directive names a colour that each appearance
            // supplies itself.
            EXPECT_EQ(marks[c.mark].fill, c.styled(a)) << c.name;
        }
    }
}

TEST(KindMarks, ViewsPaintTheResolvedColours) {
    const TarloTheme theme;
    const Appearance& a = Appearance::of(ColorScheme::light);
    const QColor tint(255, 0, 255);
    for (const Case& c : cases) {
        LaidOutDiagram laid = laidOut(c);
        Point at = c.centre(laid);
        QColor own = pixelAt(laid, at, [&](QPainter& p) { drawDiagram(p, laid, theme, a); });
        EXPECT_EQ(own, c.styled(a)) << c.name << ": drawn whole, the mark shows its style";

        ResolvedDiagram resolved = resolveDiagram(laid, theme, a);
        // Only the resolved copy is tinted; the layout still carries the directive. A view that
        // looked the style up while painting would show the directive's colour here instead of the
        // tint.
        resolved.marks[c.mark].fill = tint;
        QColor given = pixelAt(laid, at, [&](QPainter& p) {
            c.draw(p, laid, KindEnv{theme, a, {}, &resolved});
        });
        EXPECT_EQ(given, tint) << c.name;
    }
}

} // namespace
} // namespace tarlo
