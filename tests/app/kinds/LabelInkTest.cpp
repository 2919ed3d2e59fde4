// Every label the image draws lies whole inside its shape and inside the image: long labels,
// narrow tiles and tall notes are set smaller, wrapped, shortened at a word, or their shape
// and the image grow to hold them. Markdown labels are drawn as markup.
#include "app/diagram/DisplayList.h"
#include "app/diagram/NodeView.h"
#include "app/kinds/TreemapView.h"
#include "charts/TreemapChart.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/TextMetrics.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tarlo {
namespace {

// Lays out and draws small diagrams of many kinds, then checks the drawn text against the drawn
// shapes. Mermaid text goes through laidOut, which parses it and lays it out; recordDiagram turns
// the layout into a list of primitives with boxes, words and styles, so the tests compare numbers
// and strings and need no pixels. Other tests call the fitting code directly: shortening at a
// word, fitting the label of a treemap tile and placing a node's label in its frame.
const Appearance& lightLook = Appearance::of(ColorScheme::light);

// The companion goes in a fence of its own right after the diagram, yet the two must still parse
// as one diagram: it adds to the diagram before it.
LaidOutDiagram laidOut(const std::string& body, const std::string& companion = {}) {
    std::vector<Diagram> diagrams =
        Tarlo::parse("```mermaid\n" + body + "\n```\n" +
                     (companion.empty() ? "" : "```tarlo\n" + companion + "\n```\n"))
            .diagrams();
    // An ASSERT needs a void function, so the code goes on after a wrong count; with no diagram at
    // all, at(0) throws and the test fails instead of reading past the vector.
    EXPECT_EQ(diagrams.size(), 1u);
    return DiagramLayout::layout(diagrams.at(0), LayoutConfig{}, CachingTextMeasurer());
}

std::string repeated(const std::string& line, int times, const std::string& joint) {
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? joint : "") + line + " " + std::to_string(i + 1);
    return out;
}

// This and kTall must stay above inkCases, whose rows are built from them at program start:
// namespace variables of one file are initialised in the order they are written.
const std::string kLong = "an uncommonly long label that would never fit a small shape on one line";
const std::string kTall = repeated("a note line", 37, "<br>");

struct InkCase {
    const char* name;
    std::string body;
    // Empty by default so that a row can leave it out; only the timeline and journey notes use it.
    std::string companion = {};
};

// The rows put long text where there is little room: the Gantt task lasts 2 days beside one of 30,
// and a treemap leaf worth 1 sits beside 300 and 200. The state note is joined with line breaks
// because it is a block closed by "end note".
const InkCase inkCases[] = {
    {"flowchart", "flowchart LR\nA[" + kLong + "] --> B((" + kLong + "))\nB --> C{" + kLong +
                      "}\nnote right of A: " + kTall},
    {"sequence", "sequenceDiagram\nAna->>Bo: " + kLong + "\nNote over Ana: " + kTall},
    {"class", "classDiagram\nclass Order\nOrder : +" + kLong + "\nnote for Order \"" + kTall + "\""},
    {"state", "stateDiagram-v2\n[*] --> S\nS : " + kLong + "\nnote right of S\n" +
                  repeated("a note line", 37, "\n") + "\nend note"},
    {"er", "erDiagram\nORDER ||--o{ LINE : \"" + kLong + "\""},
    {"mindmap", "mindmap\n  root((" + kLong + "))\n    A[" + kLong + "]\n      B(" + kLong + ")"},
    {"timeline",
     "timeline\n  title " + kLong + "\n  2024 : " + kLong + " : " + kLong + "\n  2025 : " + kLong},
    {"gantt", "gantt\n  dateFormat YYYY-MM-DD\n  section " + kLong + "\n  " + kLong +
                  " : a1, 2024-01-01, 2d\n  Short : a2, after a1, 30d"},
    {"journey", "journey\n  section " + kLong + "\n    " + kLong + ": 3: Ana, " + kLong},
    {"timeline note", "timeline\n  2020 : Launch\n  2021 : Grow", "note left of 2020: " + kTall},
    {"journey note", "journey\n  section S\n    Find: 3: Ana", "note left of Find: " + kTall},
    {"gitgraph", "gitGraph\n  commit id: \"A\" tag: \"" + kLong + "\"\n  branch " +
                     "an-uncommonly-long/branch_name.that-never-fits\n  commit id: \"B\""},
    {"quadrant",
     "quadrantChart\n  x-axis " + kLong + " --> High\n  quadrant-1 " + kLong + "\n  Point: [0.9, 0.9]"},
    {"pie", "pie title " + kLong + "\n  \"" + kLong + "\" : 40\n  \"b\" : 60"},
    {"xychart", "xychart-beta\n  x-axis [\"" + kLong + "\", b, c]\n  bar [1, 2, 3]"},
    {"treemap", "treemap-beta\n\"" + kLong + "\"\n    \"" + kLong + " leaf\": 1\n    \"Fits\": 300\n\"" +
                    kLong + " two\": 200"},
};

// The smallest shape whose box holds the middle of box, if any.
const DrawnPrimitive* shapeUnder(const std::vector<DrawnPrimitive>& drawn, const QRectF& box) {
    // Points into the caller's list, so it holds only while that list lives unchanged. Comparing
    // areas picks the innermost of nested shapes: a 60 by 20 box (1200) wins over a 300 by 200 one
    // (60000) around it. With equal areas the one drawn first stays.
    const DrawnPrimitive* best = nullptr;
    for (const DrawnPrimitive& p : drawn)
        if (p.kind == DrawnPrimitive::Kind::shape && p.box.contains(box.center()) &&
            (!best || p.box.width() * p.box.height() < best->box.width() * best->box.height()))
            best = &p;
    // Null when no shape covers the middle; the caller then checks that label against the image
    // alone.
    return best;
}

TEST(LabelInk, EveryLabelLiesInsideItsShapeAndTheImage) {
    for (const InkCase& c : inkCases) {
        SCOPED_TRACE(c.name);
        const LaidOutDiagram laid = laidOut(c.body, c.companion);
        const QRectF image(0, 0, laid.bounds.size.width, laid.bounds.size.height);
        const std::vector<DrawnPrimitive> drawn = recordDiagram(laid, TarloTheme(), lightLook);
        // Counted so that a case that draws no text fails at the end instead of passing with
        // nothing checked.
        int texts = 0;
        for (const DrawnPrimitive& p : drawn) {
            if (p.kind != DrawnPrimitive::Kind::text || p.text.trimmed().isEmpty()) continue;
            ++texts;
            // Leaves one unit of slack on each side: a box from -1 to 99 has ink from 0 to 98 and
            // still counts as inside the image.
            const QRectF ink = p.box.adjusted(1, 1, -1, -1);
            EXPECT_TRUE(image.contains(ink))
                << p.text.toStdString() << " at " << p.box.x() << "," << p.box.y() << " " << p.box.width()
                << "x" << p.box.height() << " past the image " << image.width() << "x" << image.height();
            // Here the shape grows by one unit as well, so a label may pass its shape by two: text
            // from 10 to 110 has ink from 11 to 109, and a shape from 12 to 108 grows to just
            // that.
            if (const DrawnPrimitive* shape = shapeUnder(drawn, p.box)) {
                EXPECT_TRUE(shape->box.adjusted(-1, -1, 1, 1).contains(ink))
                    << p.text.toStdString() << " at " << p.box.x() << "," << p.box.y() << " " << p.box.width()
                    << "x" << p.box.height() << " outside its shape " << shape->box.x() << ","
                    << shape->box.y() << " " << shape->box.width() << "x" << shape->box.height();
            }
        }
        EXPECT_GT(texts, 0);
    }
}

TEST(LabelInk, AMindMapDrawsItsMarkdownLabelAsMarkupInsideItsCapsule) {
    const LaidOutDiagram laid =
        laidOut("mindmap\n  root(\"`**Release** plan\n  for the *spring*\n  launch`\")\n"
                "    A(\"`**Scope** first`\")");
    // Stops when nothing was laid out, because the next lines read node 0, which the test takes
    // for the root.
    ASSERT_FALSE(laid.nodes.empty());
    const QRectF capsule(laid.nodes[0].frame.origin.x, laid.nodes[0].frame.origin.y,
                         laid.nodes[0].frame.size.width, laid.nodes[0].frame.size.height);
    const std::vector<DrawnPrimitive> drawn = recordDiagram(laid, TarloTheme(), lightLook);
    // A label with mixed styles can be drawn as several texts, so their words are gathered for the
    // check after the loop.
    QString all;
    bool bold = false, italic = false;
    for (const DrawnPrimitive& p : drawn) {
        if (p.kind != DrawnPrimitive::Kind::text) continue;
        all += p.text;
        EXPECT_FALSE(p.text.contains('*')) << p.text.toStdString();
        // Both flags start false and change only at a text holding the word, so a word that is
        // never drawn fails the test too.
        if (p.text.contains("Release")) bold = p.weight >= 700;
        if (p.text.contains("spring")) italic = p.italic;
        if (capsule.contains(p.box.center())) {
            EXPECT_TRUE(capsule.contains(p.box.adjusted(1, 1, -1, -1)))
                << p.text.toStdString() << " runs out of the capsule";
        }
    }
    EXPECT_TRUE(all.contains("launch")) << all.toStdString();
    EXPECT_TRUE(bold) << "strong words are bold";
    EXPECT_TRUE(italic) << "emphasis is italic";
}

// An entity named by a quoted Markdown name shows its words with spaces, strong and emphasised,
// with no marks, whether a plain box or a box of attribute rows.
TEST(LabelInk, AnEntityDrawsItsQuotedMarkdownNameAsMarkup) {
    for (const char* body : {"erDiagram\n  \"This **is** _Markdown_\"",
                             "erDiagram\n  \"This **is** _Markdown_\" {\n    string name\n  }"}) {
        SCOPED_TRACE(body);
        const LaidOutDiagram laid = laidOut(body);
        ASSERT_EQ(laid.nodes.size(), 1u);
        QString all;
        bool bold = false, italic = false;
        for (const DrawnPrimitive& p : recordDiagram(laid, TarloTheme(), lightLook)) {
            if (p.kind != DrawnPrimitive::Kind::text) continue;
            all += p.text;
            // An exact match, because "This" also contains "is" and, being plain, could set the
            // flag back to false.
            if (p.text.trimmed() == "is") bold = p.weight >= 700;
            if (p.text.contains("Markdown")) italic = p.italic;
        }
        EXPECT_TRUE(all.contains("This")) << all.toStdString();
        EXPECT_FALSE(all.contains('*') || all.contains('_')) << all.toStdString();
        EXPECT_TRUE(bold) << "strong words are bold: " << all.toStdString();
        EXPECT_TRUE(italic) << "emphasis is italic";
    }
}

TEST(LabelInk, ShorteningStopsAtAWord) {
    // Seven units per UTF-16 unit make each result countable by hand, whatever the fonts. The
    // ellipsis counts as one, though it takes three bytes in UTF-8.
    auto chars = [](std::string_view s) {
        return 7.0 * static_cast<double>(QString::fromUtf8(s.data(), s.size()).size());
    };
    // The ellipsis must fit too. At 7 * 19 = 133, "quarterly revenue" with its ellipsis takes 18 *
    // 7 = 126, while adding " by" would take 147. At 7 * 10 the result fills the width exactly,
    // which still fits. At 7 * 6 the first word itself is cut, and at 3 the ellipsis comes back
    // although it is wider than the room.
    struct Cut {
        const char* text;
        double width;
        std::string expected;
    } cuts[] = {
        {"quarterly revenue by region", 1000, "quarterly revenue by region"},
        {"quarterly revenue by region", 7 * 19, "quarterly revenue\u2026"},
        {"quarterly revenue by region", 7 * 10, "quarterly\u2026"},
        {"quarterly revenue by region", 7 * 6, "quart\u2026"},
        {"quarterly", 7, "\u2026"},
        {"quarterly", 3, "\u2026"},
        // A dotted name ends its words at its dots, as a namespace title reads.
        {"Company.Engineering.Frontend", 7 * 22, "Company.Engineering\u2026"},
        {"Company.Engineering.Frontend", 7 * 9, "Company\u2026"},
        {"src/app/main", 7 * 9, "src/app\u2026"},
    };
    for (const Cut& c : cuts)
        EXPECT_EQ(TextMetrics::shortenAtWord(c.text, c.width, chars), c.expected) << c.width;
}

TEST(LabelInk, ANarrowTileSetsItsNameSmallerOrShortensItWithTheWholeNameAsTooltip) {
    QFont font("Sans");
    font.setPointSizeF(11);
    const std::string name = "Marketing spend";
    // The widths tried below are shares of this measured width, so the test does not depend on
    // which font the machine gives for "Sans".
    const double whole = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(name));
    TreemapChart::TileLabel roomy = TreemapChart::fitLabel(name, font, whole + 1);
    EXPECT_EQ(roomy.text.toStdString(), name);
    EXPECT_EQ(roomy.font.pointSizeF(), 11);
    TreemapChart::TileLabel smaller = TreemapChart::fitLabel(name, font, whole * 0.95);
    EXPECT_EQ(smaller.text.toStdString(), name);
    EXPECT_LT(smaller.font.pointSizeF(), 11);
    EXPECT_FALSE(smaller.shortened);
    // Going from 11 to 9 points brings text to about 82% of its width. So 95% can be met by a
    // smaller size alone, while 75% needs words dropped as well.
    TreemapChart::TileLabel cut = TreemapChart::fitLabel(name, font, whole * 0.75);
    EXPECT_EQ(cut.text.toStdString(), "Marketing\u2026");
    EXPECT_TRUE(cut.shortened);
    // A first word too wide at the tile's size keeps whole a size or two smaller.
    QFont nine = font;
    nine.setPointSizeF(9);
    // Measured with the ellipsis at 9 points, so the room given next suits the word at that size
    // and is too narrow for it at 11.
    const double word = QFontMetricsF(nine).horizontalAdvance(QStringLiteral("Company\u2026"));
    TreemapChart::TileLabel kept = TreemapChart::fitLabel("Company C", font, word + 0.5);
    EXPECT_EQ(kept.text.toStdString(), "Company\u2026");
    EXPECT_TRUE(kept.shortened);
    // Narrower still: no word fits, so the whole name two points smaller, for the tile's edge to
    // cut, and whole in the tooltip.
    TreemapChart::TileLabel edge = TreemapChart::fitLabel("Company C", font, word / 2);
    // The text is whole but shortened is still true: the flag says that the tile hides part of the
    // name, not that the string was changed.
    EXPECT_EQ(edge.text.toStdString(), "Company C");
    EXPECT_EQ(edge.font.pointSizeF(), 9);
    EXPECT_TRUE(edge.shortened);

    // A value of 10 out of 1000 gets a hundredth of the area, too little for the long name.
    const LaidOutDiagram laid =
        laidOut("treemap-beta\n\"Quarterly marketing spend by region\": 10\n\"Rest\": 990");
    ASSERT_TRUE(laid.treemapLayout);
    // Stays empty if no such tile is found, and an empty optional equals no string, so the
    // comparison below fails then as well.
    std::optional<std::string> tip;
    for (const LaidOutTreemapNode& n : laid.treemapLayout->nodes)
        if (n.label != "Rest")
            tip = treemapShortenedAt(laid, QPointF(n.frame.origin.x + n.frame.size.width / 2,
                                                   n.frame.origin.y + n.frame.size.height / 2));
    EXPECT_EQ(tip, "Quarterly marketing spend by region");
}

// In the budget example every tile with room for text shows its name: whole, shortened at a
// word, or cut by the tile's edge; none is left with its value alone.
TEST(LabelInk, EveryTreemapTileWithRoomForTextShowsItsName) {
    QFile file(QDir::cleanPath(TARLO_FIXTURES "/../../examples/corpus/treemap-budget.tarlo.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<Diagram> diagrams = Tarlo::parse(file.readAll().toStdString()).diagrams();
    ASSERT_EQ(diagrams.size(), 1u);
    const LaidOutDiagram laid = DiagramLayout::layout(diagrams[0], LayoutConfig{}, CachingTextMeasurer());
    ASSERT_TRUE(laid.treemapLayout);
    const std::vector<DrawnPrimitive> drawn = recordDiagram(laid, TarloTheme(), light);
    int named = 0;
    for (const LaidOutTreemapNode& n : laid.treemapLayout->nodes) {
        const QRectF tile(n.frame.origin.x, n.frame.origin.y, n.frame.size.width, n.frame.size.height);
        // Tiles up to 40 wide or up to 16 high are passed over, as the promise holds only where
        // text has room.
        if (!(tile.width() > 40 && tile.height() > 16)) continue;
        const QString label = QString::fromStdString(n.label);
        // The name must start within one unit of 6 in from the tile's left edge. Only its left
        // end, at mid height, has to lie in the tile, so a name cut by the right edge counts too.
        bool shown = std::any_of(drawn.begin(), drawn.end(), [&](const DrawnPrimitive& p) {
            QString text = p.text;
            // "Marketing" with an ellipsis becomes a plain beginning of "Marketing spend". A lone
            // ellipsis becomes empty, and since an empty string begins every label, the emptiness
            // check below has to refuse it.
            text.remove(QChar(0x2026));
            return p.kind == DrawnPrimitive::Kind::text && !text.trimmed().isEmpty() &&
                   std::abs(p.box.left() - (tile.left() + 6)) < 1 &&
                   tile.contains(QPointF(p.box.left(), p.box.center().y())) && label.startsWith(text);
        });
        EXPECT_TRUE(shown) << n.label << " in a tile " << tile.width() << "x" << tile.height();
        named += shown;
    }
    // Without this, a layout whose tiles are all too small would pass with nothing checked.
    EXPECT_GT(named, 10);
}

// The node gallery draws sample nodes in frames taller than the layout would make them: the
// label sits in the middle of the frame drawn, not at the top of the layout's.
TEST(LabelInk, ANodeLabelIsCentredInTheFrameDrawn) {
    for (NodeShape shape : {NodeShape::rounded, NodeShape::rectangle, NodeShape::stadium}) {
        const Node node = Node::make("n", "a label", shape);
        // The frame is 60 high, so the label's middle must fall at 30, give or take 1: a label box
        // 20 high has to start between 19 and 21.
        const NodeLook look = nodeLook(node, TarloTheme(), lightLook, QSizeF(128, 60));
        const Rect& box = look.texts.label.box;
        EXPECT_NEAR(box.origin.y + box.size.height / 2, 30, 1) << rawValue(shape);
    }
}

} // namespace
} // namespace tarlo
