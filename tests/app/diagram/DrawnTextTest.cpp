// The graph surface draws the lines the engine broke, each as one text item: a recording of what
// the painter is asked to draw holds exactly the engine's lines.
#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DirectiveParser.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarlo {
namespace {

// Keeps the text of every item drawn; draws nothing else.
class TextRecorder final : public QPaintEngine {
  public:
    // Claims every paint feature, so QPainter passes its calls on to these overrides instead of
    // emulating features it believes are missing.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Must return true, because a QPainter whose engine fails to begin stays inactive and nothing
    // would reach drawTextItem().
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        QString text = item.text();
        // The emptiness test comes first because back() needs at least one character. Trailing
        // line separators and spaces go one at a time, so "ok" followed by a space and a separator
        // is kept as "ok". An item of nothing but those is still recorded, as an empty string.
        while (!text.isEmpty() && (text.back() == QChar::LineSeparator || text.back() == QLatin1Char(' ')))
            text.chop(1);
        texts.push_back(text);
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

// A 72 dots-per-inch device, as the diagram images are.
class RecordingDevice final : public QPaintDevice {
  public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but must hand out a non-const pointer. As a member of
    // the device, the recording outlives the painter and can be read after painting ends.
    mutable TextRecorder engine;

  protected:
    // Answers QPainter's questions about the device. At 72 dots per inch a point equals one device
    // unit, so font sizes in points and layout coordinates share one scale.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // Qt reads this metric as a fixed-point number, so returning the bare scale factor stands
        // for a pixel ratio of 1.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }
};

// Flattens the resolved labels into one sorted list of lines. Duplicates stay in, so a line that
// occurs twice in the labels must also be drawn twice to match.
QStringList engineLines(const LaidOutLabels& labels) {
    QStringList out;
    auto add = [&](const std::vector<LabelLines>& list) {
        for (const LabelLines& label : list)
            for (const std::string& line : label.lines) out.push_back(qtext(line));
    };
    // A node contributes its label and its caption, wrapped here in a temporary list so that the
    // same lambda can take them.
    for (const NodeTexts& n : labels.nodes) add({n.label, n.caption});
    for (const auto* list :
         {&labels.edgeLabels, &labels.messageNumbers, &labels.tailLabels, &labels.headLabels,
          &labels.groupLabels, &labels.groupCaptions, &labels.bandLabels, &labels.bandCaptions,
          &labels.frameKeywords, &labels.frameLabels})
        add(*list);
    // Divider labels are nested one level deeper than the other lists, so each inner list is added
    // by itself.
    for (const std::vector<LabelLines>& dividers : labels.dividerLabels) add(dividers);
    // The lists are gathered by kind, not in painting order. Sorting lets them be compared with
    // the drawing without fixing that order.
    out.sort();
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> source;
    std::vector<std::string> directives;
};

// What a Markdown label draws for its character references, wherever they stand in the source.
TEST(DrawnText, CharacterReferencesAreReadAsTheMarkdownParserReadsThem) {
    // The expected string is "x" followed by a space and the character for each reference, in
    // source order, so "&hearts; and &amp;" gives "x ♥ &". Without a reference it is empty, with
    // no leading "x".
    struct Case {
        const char* name;
        const char* source;
        const char* characters;
    } cases[] = {
        {"numbers, hexadecimal and decimal", "A[\"`&#x65E5;&#26412;`\"]", "x \u65e5 \u672c"},
        {"names", "&hearts; and &amp;", "x \u2665 &"},
        {"inside a code span of the source", "`&hearts;`", "x \u2665"},
        {"a name the parser does not know stays as written", "&nosuch;", "x &nosuch;"},
        {"no reference", "a & b; c", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(markdownReferencedCharacters(c.source), c.characters) << c.name;
}

TEST(DrawnText, TheSurfaceDrawsTheEnginesLines) {
    const Case cases[] = {
        {"groups, captions and edge labels",
         {"flowchart LR", "subgraph G[Payments and refunds]",
          "A[Authorise the card payment with the issuing bank]"
          " -->|captured only after the fraud checks pass| B[Stop]",
          "end"},
         {"desc G: every card payment goes through the issuing bank before capture", "desc A: first step"}},
        {"bands, fragments and numbered messages",
         {"sequenceDiagram", "autonumber", "participant A as Shop front", "participant B as Payment provider",
          "A->>B: authorise the payment", "alt accepted by the issuing bank after its own checks",
          "B-->>A: ok", "else declined", "B-->>A: no", "end"},
         {"phase Checkout and the wait for the provider: A->>B desc: the buyer pays by card"}},
    };
    const TarloTheme theme;
    const Appearance& a = Appearance::of(ColorScheme::light);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is parsed first because the directives are then read into this same diagram,
        // and both must be in place before layout measures the labels.
        Diagram d = parseDiagramBody(c.source);
        parseDirectiveLines(c.directives, d, 0);
        LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig::defaults(), textMeasurer());
        // The same resolved labels feed the drawing below and the expected lines, so a mismatch
        // points at the surface dropping, repeating or re-breaking a line.
        ResolvedDiagram resolved = resolveDiagram(laid, theme, a);
        RecordingDevice device;
        {
            // The inner scope ends the painter before the recorded texts are read and before the
            // device it paints on is destroyed.
            QPainter p(&device);
            drawGraphSurface(p, laid, {theme, a, &resolved});
        }
        QStringList drawn = device.engine.texts;
        drawn.sort();
        QStringList expected = engineLines(resolved.labels);
        // A sequence's participants stand again under their lines, with the same lines.
        for (const auto& [node, foot] : DiagramLayout::footFrames(laid, laid.rawSource))
            for (const std::string& line : resolved.labels.nodes[node].label.lines)
                expected.push_back(qtext(line));
        // Sorted again because the repeated participant lines were appended after engineLines()
        // had sorted its result.
        expected.sort();
        // Guards against an empty pass: two empty lists would compare equal below.
        EXPECT_GT(expected.size(), 6);
        EXPECT_EQ(drawn, expected);
    }
}

} // namespace
} // namespace tarlo
