// The numbers and names a chart is read for are drawn whole: a slice's share, a section's total
// in the chart's format, commit ids and tags, field names, section and period titles, bar values.
#include "app/diagram/DisplayList.h"
#include "charts/ChartPalette.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QLineF>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tarlo {
namespace {

// Wraps the body in a mermaid fence, parses it as Markdown and lays out the one diagram found.
// Front matter has to open the body, as it does in the rows below, so that it lands directly under
// the fence line.
LaidOutDiagram laidChart(const std::string& body) {
    std::vector<Diagram> diagrams = Tarlo::parse("```mermaid\n" + body + "\n```\n").diagrams();
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value. If nothing
    // was parsed, at(0) then throws, so the test still fails rather than reading past the end.
    EXPECT_EQ(diagrams.size(), 1u);
    return DiagramLayout::layout(diagrams.at(0), LayoutConfig{}, CachingTextMeasurer());
}

// Records the drawing as a flat list of primitives that tests can search by kind, text, fill and
// box. The scheme matters only here, so one layout can be drawn in several schemes.
std::vector<DrawnPrimitive> drawnChart(const LaidOutDiagram& laid, ColorScheme scheme = ColorScheme::light) {
    return recordDiagram(laid, TarloTheme(), Appearance::of(scheme));
}

struct FigureCase {
    const char* name;
    std::string body;
    // Compared with an entire run after trimming, so "1" is not satisfied by a longer label that
    // contains a 1.
    std::vector<std::string> texts;      // each drawn as one whole run
    // Looked up among the space-separated words of all runs, so a title may break between words
    // but not inside one. The default lets a row leave this list out.
    std::vector<std::string> words = {}; // each drawn, wrapped or not
};

// Expected figures follow from the bodies. The pie sums to 386 + 85 + 15 = 486, so 386 / 486 is
// 79.4%, drawn as "79%". The treemap section adds 700000 + 1234.5 and shows "$701,234.50", while
// the default format turns 1500 + 2500 into "4,000".
const FigureCase figureCases[] = {
    {"pie shares",
     "pie showData\n  \"Dogs\" : 386\n  \"Cats\" : 85\n  \"Rats\" : 15",
     {"79%", "17%", "3%", "Dogs (386)", "Rats (15)"}},
    {"pie of one slice", "pie\n  \"All\" : 5", {"100%", "All"}},
    {"treemap totals in the value format",
     "---\nconfig:\n  treemap:\n    valueFormat: '$,.2f'\n---\ntreemap-beta\n\"Operations\"\n"
     "    \"Salaries\": 700000\n    \"Supplies\": 1234.5\n\"Marketing\": 300000",
     {"Operations", "$701,234.50", "$700,000.00", "$300,000.00"}},
    {"treemap totals by default",
     "treemap-beta\n\"Budget\"\n    \"Ops\": 1500\n    \"Ads\": 2500",
     {"Budget", "4,000", "1,500"}},
    {"git ids and tags whole",
     "gitGraph\n  commit id: \"Hotfix-critical-2024\"\n  commit id: \"1\" tag: "
     "\"release-candidate-2024-q4\"\n"
     "  branch develop\n  commit id: \"Feature-login-page\"\n  checkout main\n  cherry-pick id: "
     "\"Feature-login-page\"",
     {"Hotfix-critical-2024", "1", "release-candidate-2024-q4", "Feature-login-page",
      "cherry-pick: Feature-login-page"}},
    {"git ids level",
     "---\nconfig:\n  gitGraph:\n    rotateCommitLabel: false\n---\ngitGraph\n"
     "  commit id: \"Initial-commit-of-the-project\"\n  commit id: \"Second\"",
     {"Initial-commit-of-the-project", "Second"}},
    {"git ids down the page",
     "gitGraph TB:\n  commit id: \"Initial-commit-of-the-project\"\n  commit id: \"B\"",
     {"Initial-commit-of-the-project", "B"}},
    {"packet one-bit fields",
     "packet-beta\n0-15: \"Source Port\"\n16-31: \"Destination Port\"\n32-105: \"Sequence and more\"\n"
     "106: \"URG\"\n107: \"ACK\"\n108: \"PSH\"\n109-111: \"Reserved bits\"",
     {"Source Port", "URG", "ACK", "PSH", "Reserved bits"}},
    {"timeline titles wrapped",
     "timeline\n  section An uncommonly long section name that runs on\n"
     "  2021 first quarter planning and budgeting : Kick-off",
     {"Kick-off"},
     {"uncommonly", "long", "section", "runs", "first", "quarter", "planning", "budgeting"}},
    {"journey titles wrapped",
     "journey\n  section A rather long section title for this journey\n"
     "    Find the right form and fill it in completely: 3: Me",
     {},
     {"rather", "long", "title", "journey", "right", "form", "fill", "completely"}},
    {"xy chart data labels",
     "---\nconfig:\n  xyChart:\n    showDataLabel: true\n---\nxychart\n  x-axis [a, b, c]\n"
     "  bar [13, 7, 21]",
     {"13", "7", "21"}},
};

TEST(ChartFigures, NumbersAndNamesAreDrawnWhole) {
    for (const FigureCase& c : figureCases) {
        SCOPED_TRACE(c.name);
        const LaidOutDiagram laid = laidChart(c.body);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QStringList runs;
            for (const DrawnPrimitive& p : drawnChart(laid, scheme))
                if (p.kind == DrawnPrimitive::Kind::text) runs << p.text.trimmed();
            // The list lookup matches whole strings, case included; a label split over two runs
            // fails here.
            for (const std::string& t : c.texts) EXPECT_TRUE(runs.contains(QString::fromStdString(t))) << t;
            // Joining with a space keeps the last word of one line apart from the first word of
            // the next.
            const QStringList words = runs.join(' ').split(' ', Qt::SkipEmptyParts);
            for (const std::string& w : c.words) EXPECT_TRUE(words.contains(QString::fromStdString(w))) << w;
            // U+2026 is the ellipsis. This covers every run, so a shortened label fails even if
            // the row does not list it.
            for (const QString& run : runs) EXPECT_FALSE(run.contains(QChar(0x2026))) << run.toStdString();
        }
    }
}

// A thin slice's share sits outside the pie with a leader; a wide one's inside its slice.
TEST(ChartFigures, AThinSliceShowsItsShareBesideThePie) {
    // The values sum to 100, so each share equals its value.
    const LaidOutDiagram laid = laidChart("pie\n  \"Big\" : 97\n  \"Sliver\" : 3");
    // Both stay null until their text is found, which the ASSERTs check before any positions are
    // compared.
    QRectF big, thin;
    std::vector<QRectF> leaders;
    for (const DrawnPrimitive& p : drawnChart(laid)) {
        if (p.kind == DrawnPrimitive::Kind::text && p.text == "97%") big = p.box;
        if (p.kind == DrawnPrimitive::Kind::text && p.text == "3%") thin = p.box;
        // Takes every line primitive; the size and distance limits below pick out the leader.
        if (p.kind == DrawnPrimitive::Kind::line) leaders.push_back(p.box);
    }
    ASSERT_FALSE(big.isNull());
    ASSERT_FALSE(thin.isNull());
    // The sliver ends at 12 o'clock: its share sits above the pie, at the end of a short leader.
    EXPECT_LT(thin.bottom(), big.top());
    // One line must be under 12 units in both directions, with its centre less than 24 from the
    // label's centre.
    EXPECT_TRUE(std::any_of(leaders.begin(), leaders.end(), [&](const QRectF& l) {
        return l.width() < 12 && l.height() < 12 && QLineF(l.center(), thin.center()).length() < 24;
    }));
}

// A horizontal chart draws its bars across: wider than tall, from the category axis rightward.
TEST(ChartFigures, AHorizontalChartDrawsBarsAcross) {
    // Orientation can come from the header keyword or from the config; both must give the same
    // result.
    for (const char* body : {"xychart horizontal\n  x-axis [a, b, c]\n  bar [10, 30, 20]",
                             "---\nconfig:\n  xyChart:\n    chartOrientation: horizontal\n---\nxychart\n"
                             "  x-axis [a, b, c]\n  bar [10, 30, 20]"}) {
        SCOPED_TRACE(body);
        const LaidOutDiagram laid = laidChart(body);
        // The chart is tested first, so the flag is read only when there is one.
        ASSERT_TRUE(laid.chart && laid.chart->isHorizontal);
        // The bars: shapes in the first series' colour, each longer across than it is thick.
        const QRgb hue = ChartPalette::color(0).rgb() & 0xFFFFFF;
        int bars = 0, across = 0;
        for (const DrawnPrimitive& p : drawnChart(laid))
            if (p.kind == DrawnPrimitive::Kind::shape && p.fill && (p.fill->rgb() & 0xFFFFFF) == hue) {
                ++bars;
                // The comparison adds 1 or 0, so a square bar would not count as across.
                across += p.box.width() > p.box.height();
            }
        // One bar per value. The exact count also fails if another shape shares the series colour,
        // which is compared without alpha.
        EXPECT_EQ(bars, 3);
        EXPECT_EQ(across, 3);
    }
}

} // namespace
} // namespace tarlo
