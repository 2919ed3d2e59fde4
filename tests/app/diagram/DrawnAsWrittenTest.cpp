// What a reader of each graph kind finds in the drawing: every word of a label whole in the
// drawn text, no raw markup, and the boxes the author wrote (class compartments, a state's
// description under its name, a sequence's mirrored participants and note boxes, a mind map's
// topics that share an id).
#include "app/diagram/DisplayList.h"
#include "app/diagram/NodeView.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarlo {
namespace {

// Takes Mermaid source through parsing, layout and recording, then searches the recorded
// primitives for what a reader would see. The draw helper returns the layout and the primitives
// together, so a test can compare drawn text with node frames. Text is looked up by whole word,
// and the tests reason from the boxes of the runs found: which is above which, and what encloses
// what. The lookups return pointers into the primitives, so a Drawing must be kept in a variable
// while its runs are in use.
struct Drawing {
    LaidOutDiagram laid;
    std::vector<DrawnPrimitive> primitives;

    std::vector<const DrawnPrimitive*> texts() const {
        std::vector<const DrawnPrimitive*> out;
        for (const DrawnPrimitive& p : primitives)
            if (p.kind == DrawnPrimitive::Kind::text) out.push_back(&p);
        return out;
    }
    // Every drawn text run, joined by spaces.
    QString allText() const {
        QStringList runs;
        for (const DrawnPrimitive* p : texts()) runs.push_back(p->text);
        return runs.join(QLatin1Char(' '));
    }
    // The runs that hold word as a whole word.
    std::vector<const DrawnPrimitive*> runsWith(const QString& word) const {
        // The usual \b would fail for words that end in punctuation: after the ")" of "swim()" at
        // the end of a run there is no word boundary. Asking for a non-word character or the end
        // of the text on either side finds it in "+swim()", and still refuses "age" within
        // "agent".
        const QRegularExpression whole("(^|[^\\w])" + QRegularExpression::escape(word) + "($|[^\\w])");
        std::vector<const DrawnPrimitive*> out;
        for (const DrawnPrimitive* p : texts())
            if (whole.match(p->text).hasMatch()) out.push_back(p);
        return out;
    }
};

// The body must end with a line feed, because the closing fence is added directly after it.
Drawing draw(const std::string& body, ColorScheme scheme = ColorScheme::light) {
    std::vector<Diagram> parsed = Tarlo::parse("```mermaid\n" + body + "```\n").diagrams();
    // A function that returns a value cannot use ASSERT, so the failure is recorded here and an
    // empty Drawing is returned below.
    EXPECT_EQ(parsed.size(), 1u) << body;
    if (parsed.empty()) return {};
    Drawing d;
    d.laid = DiagramLayout::layout(parsed.front(), LayoutConfig{}, FontTextMeasurer());
    d.primitives = recordDiagram(d.laid, TarloTheme(), Appearance::of(scheme));
    return d;
}

TEST(DrawnAsWritten, EveryWordOfEveryLabelIsDrawnWhole) {
    struct Case {
        const char* name;
        const char* body;
        // The words are split where the label has spaces, since a line may wrap there; a part such
        // as "(int" stays attached to the name before it.
        std::vector<const char*> words;
    } cases[] = {
        {"class member longer than the widest box",
         "classDiagram\n  class Account {\n    +String aVeryLongAttributeNameThatGoesOnAndOnAndOnForever\n"
         "    +computeTheQuarterlyInterestOnEveryOutstandingBalance(int quarter, bool compound) double\n  "
         "}\n",
         {"aVeryLongAttributeNameThatGoesOnAndOnAndOnForever",
          "computeTheQuarterlyInterestOnEveryOutstandingBalance(int", "compound)"}},
        {"class name with a long stereotype",
         "classDiagram\n  class PaymentGatewayAdapterForExternalProviders\n"
         "  <<interface>> PaymentGatewayAdapterForExternalProviders\n",
         {"PaymentGatewayAdapterForExternalProviders", "interface"}},
        {"entity with a long attribute",
         "erDiagram\n  CUSTOMER_ACCOUNT_HISTORY {\n    string customerIdentifierNumberThatIsVeryLongIndeed "
         "PK\n  }\n",
         {"CUSTOMER_ACCOUNT_HISTORY", "customerIdentifierNumberThatIsVeryLongIndeed", "PK"}},
        {"state named by a long alias",
         "stateDiagram-v2\n  state \"Waiting for the payment provider\" as W\n  [*] --> W\n",
         {"Waiting", "payment", "provider"}},
        {"sequence note over two participants",
         "sequenceDiagram\n  Alice->>John: Hello John, how are you?\n"
         "  Note over Alice,John: A typical interaction that takes a long sentence to describe in full\n",
         {"typical", "interaction", "describe", "full", "Hello", "John,"}},
        {"flowchart label longer than a box",
         "flowchart LR\n  A[This label is long enough that it has to wrap over several lines in its box] --> "
         "B\n",
         {"This", "label", "wrap", "several", "lines", "box"}},
        {"inline HTML and Markdown in labels",
         "flowchart LR\n  A[\"<b>Bold</b> and <i>italic</i>\"] -->|\"<b>go</b> on\"| B[\"`**md** and "
         "*em*`\"]\n"
         "  B --> C[\"line one<br>line two #quot;quoted#quot;\"]\n",
         {"Bold", "italic", "go", "md", "em", "one", "two", "\"quoted\""}},
        {"sequence text after wrap:",
         "sequenceDiagram\n  Alice->>Bob: wrap:Hello there\n  Note over Alice: wrap:Short note\n",
         {"Hello", "there", "Short", "note"}},
        {"mind map topics",
         "mindmap\n  root((Planning the launch))\n    Research the market in depth\n    Budget\n",
         {"Planning", "launch", "Research", "market", "depth", "Budget"}},
        {"requirement fields",
         "requirementDiagram\n  requirement test_req {\n    id: 1\n    text: the test text that goes on\n"
         "    risk: high\n    verifymethod: test\n  }\n",
         {"test_req", "text", "goes"}},
    };
    for (const Case& c : cases) {
        const Drawing d = draw(c.body);
        const QString all = d.allText();
        // An ellipsis would mean that a label was cut short to fit its box.
        EXPECT_FALSE(all.contains(QChar(0x2026))) << c.name << ": " << all.toStdString();
        for (const char* markup : {"<b>", "</i>", "**", "<br", "#quot;", "wrap:"})
            EXPECT_FALSE(all.contains(QLatin1String(markup))) << c.name << ": " << all.toStdString();
        // The word must be found within a single run, so one broken in the middle by a line wrap
        // is reported as missing.
        for (const char* word : c.words)
            EXPECT_FALSE(d.runsWith(QString::fromUtf8(word)).empty())
                << c.name << ": \"" << word << "\" is not drawn whole in: " << all.toStdString();
    }
}

TEST(DrawnAsWritten, AClassShowsItsAttributesAndMethodsInCompartmentsOfTheirOwn) {
    // Written mixed: the methods still follow the attributes, each in source order.
    const Drawing d = draw("classDiagram\n  class Duck {\n    +swim()\n    +String beak\n    +quack()\n"
                           "    +int age\n  }\n");
    // Gives the height at which a word is drawn. A missing word is reported and yields 0, so that
    // the test goes on without reading an empty list.
    auto y = [&](const char* word) {
        auto runs = d.runsWith(word);
        EXPECT_EQ(runs.size(), 1u) << word;
        return runs.empty() ? 0.0 : runs.front()->box.center().y();
    };
    const double beak = y("beak"), age = y("age"), swim = y("swim()"), quack = y("quack()");
    EXPECT_LT(beak, age);
    EXPECT_LT(age, swim);
    EXPECT_LT(swim, quack);
    // A divider spans the box between the two compartments.
    const LaidOutNode& box = d.laid.nodes.front();
    bool divider = false;
    // The divider is known by its form: at most 1.5 high, as wide as the box give or take 1, and
    // between the last attribute, age, and the first method, swim().
    for (const DrawnPrimitive& p : d.primitives)
        divider = divider || (p.kind == DrawnPrimitive::Kind::shape && p.box.height() <= 1.5 &&
                              p.box.width() >= box.frame.size.width - 1 && p.box.center().y() > age &&
                              p.box.center().y() < swim);
    EXPECT_TRUE(divider);

    // Only methods: the empty attribute compartment is a thin band above them.
    const Drawing methods = draw("classDiagram\n  class Duck {\n    +quack()\n  }\n");
    const Drawing attributes = draw("classDiagram\n  class Duck {\n    +int age\n  }\n");
    const double quackTop = methods.runsWith("quack()").front()->box.top();
    const double ageTop = attributes.runsWith("age").front()->box.top();
    // Both classes have the same name and thus the same header, so the extra distance above
    // quack() is the empty compartment's band.
    EXPECT_GT(quackTop - ageTop, 6);
    EXPECT_GT(methods.laid.nodes.front().frame.size.height, 38 + 16);
}

TEST(DrawnAsWritten, AStateShowsItsNameAndItsDescriptionUnderIt) {
    struct Case {
        const char* name;
        const char* body;
        const char* title;
        const char* description;
    } cases[] = {
        {"alias then description",
         "stateDiagram-v2\n  state \"Long name\" as S1\n  S1: waits for input\n  [*] --> S1\n", "Long",
         "input"},
        {"description of a bare id", "stateDiagram-v2\n  s2 : This is a state description\n", "s2",
         "description"},
    };
    for (const Case& c : cases) {
        const Drawing d = draw(c.body);
        auto title = d.runsWith(c.title), description = d.runsWith(c.description);
        ASSERT_EQ(title.size(), 1u) << c.name << ": " << d.allText().toStdString();
        ASSERT_EQ(description.size(), 1u) << c.name << ": " << d.allText().toStdString();
        // The two boxes may touch or overlap by up to 1, which allows for rounding in the line
        // heights.
        EXPECT_LT(title.front()->box.bottom(), description.front()->box.top() + 1) << c.name;
        // In the second case this holds trivially, as no S1 is written there; its own id, s2, is
        // the title.
        EXPECT_TRUE(d.runsWith("S1").empty()) << c.name << ": the alias is not shown";
    }
}

TEST(DrawnAsWritten, ASequenceMirrorsItsParticipantsAndBoxesItsNotes) {
    const char* body = "sequenceDiagram\n  participant Alice\n  participant Bob\n  Alice->>Bob: Hi Bob\n"
                       "  Note over Alice,Bob: A note across both\n";
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Drawing d = draw(body, scheme);
        auto alice = d.runsWith("Alice");
        ASSERT_EQ(alice.size(), 2u) << d.allText().toStdString();
        const double message = d.runsWith("Hi").front()->box.center().y();
        // The first run recorded must be the upper participant, while the check below accepts the
        // lower one from either position.
        EXPECT_LT(alice[0]->box.bottom(), message);
        EXPECT_GT(std::max(alice[0]->box.top(), alice[1]->box.top()), message);
        EXPECT_EQ(d.runsWith("Bob").size(), 3u); // twice as a participant, once in the message

        // The note stands in a filled box that holds its text.
        const QRectF text = d.runsWith("note").front()->box;
        bool boxed = false;
        // The text's box is shrunk by 1 on each side to allow for rounding. The width limit of 300
        // keeps a background that spans the whole drawing from passing as the note's box.
        for (const DrawnPrimitive& p : d.primitives)
            boxed = boxed || (p.kind == DrawnPrimitive::Kind::shape && p.fill && p.fill->alpha() > 0 &&
                              p.box.contains(text.adjusted(1, 1, -1, -1)) && p.box.width() < 300);
        EXPECT_TRUE(boxed);
    }
    // Turned off in the diagram's settings: the participants stand only at the top.
    const Drawing off = draw("---\nconfig:\n  sequence:\n    mirrorActors: false\n---\n" + std::string(body));
    // The settings block stands in front of the diagram's first line, inside the same fence. With
    // mirroring off, one of the two runs must be gone.
    EXPECT_EQ(off.runsWith("Alice").size(), 1u);
}

TEST(DrawnAsWritten, MindMapTopicsWithTheSameIdAreTopicsOfTheirOwn) {
    const Drawing d = draw("mindmap\n  root((Trip))\n    a[Packing]\n      x[Shoes]\n    b[Booking]\n"
                           "      x[Hotel]\n");
    // The id x is used twice. Nodes keyed by id alone would merge Shoes and Hotel and leave four.
    EXPECT_EQ(d.laid.nodes.size(), 5u);
    for (const char* word : {"Trip", "Packing", "Shoes", "Booking", "Hotel"})
        EXPECT_EQ(d.runsWith(word).size(), 1u) << word;
    // A topic written across lines is one topic with its text.
    const Drawing spread = draw("mindmap\n  root((\n    mindmap\n  ))\n    child\n");
    // Only the root and its child: the lines that open and close the root's brackets must not
    // become topics, nor may the word "mindmap" be taken for a new diagram.
    EXPECT_EQ(spread.laid.nodes.size(), 2u);
    EXPECT_EQ(spread.runsWith("mindmap").size(), 1u);
}

TEST(DrawnAsWritten, StyleColoursAreReadAsAStyleSheetReadsThem) {
    // An empty result leaves the colour to the caller. That holds for hex codes as well as for
    // unknown names and for rgb() with too few numbers. Spaces around a name and its letter case
    // do not matter. Hues are degrees, so 120 becomes 120 / 360 = 1/3 for Qt.
    struct Case {
        const char* written;
        std::optional<QColor> expected;
    } cases[] = {
        {"pink", QColor(255, 192, 203)},
        {" LightBlue ", QColor(173, 216, 230)},
        {"rgb(255, 0, 0)", QColor(255, 0, 0)},
        {"rgba(0,0,255,0.5)", QColor::fromRgbF(0, 0, 1, 0.5f)},
        {"hsl(120, 100%, 25%)", QColor::fromHslF(1.0f / 3, 1, 0.25f)},
        {"hsla(240deg 100% 50% / 0.25)", QColor::fromHslF(2.0f / 3, 1, 0.5f, 0.25f)},
        {"#336699", std::nullopt}, // the theme's
        {"leafy", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> got = cssColour(std::string_view(c.written));
        // Presence is compared first, so that the expected value is read below only when there is
        // one.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.written;
        if (!got) continue;
        // One step of an 8-bit channel is about 0.004, so 0.01 accepts rounding but not a visibly
        // different colour.
        EXPECT_NEAR(got->redF(), c.expected->redF(), 0.01) << c.written;
        EXPECT_NEAR(got->greenF(), c.expected->greenF(), 0.01) << c.written;
        EXPECT_NEAR(got->blueF(), c.expected->blueF(), 0.01) << c.written;
        EXPECT_NEAR(got->alphaF(), c.expected->alphaF(), 0.01) << c.written;
    }
    // A node styled with a colour name is filled with that colour, not the built-in palette's
    // entry; a document's own palette that names the colour still gives it.
    NodeStyle style;
    style.fill = "pink";
    EXPECT_EQ(nodeColors(style, TarloTheme(), Appearance::of(ColorScheme::dark)).fill, QColor(255, 192, 203));
    // The palette entry holds a light and a dark colour; with the dark appearance the second one,
    // (4, 5, 6), must win over the style sheet's pink.
    const TarloTheme ours(ColorPalette{{"pink", ThemeColor{QColor(1, 2, 3), QColor(4, 5, 6)}}});
    EXPECT_EQ(nodeColors(style, ours, Appearance::of(ColorScheme::dark)).fill, QColor(4, 5, 6));
}

} // namespace
} // namespace tarlo
