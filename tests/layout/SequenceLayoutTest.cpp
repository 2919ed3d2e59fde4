#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/SequenceParser.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_map>

using namespace tarlo;

namespace {

Node participant(std::string id, std::optional<std::string> label = std::nullopt) {
    return Node::make(std::move(id), std::move(label), NodeShape::participant);
}

Edge message(std::string from, std::string to, int64_t order,
             std::optional<std::string> label = std::nullopt) {
    Edge e = Edge::make(std::move(from), std::move(to), order);
    e.label = std::move(label);
    return e;
}

Diagram sequence(std::vector<Node> nodes, std::vector<Edge> edges) {
    Diagram d;
    d.kind = DiagramKind::sequence;
    d.nodes = std::move(nodes);
    d.edges = std::move(edges);
    return d;
}

Diagram twoColumns(int messages) {
    std::vector<Edge> edges;
    for (int i = 0; i < messages; ++i) edges.push_back(message("A", "B", i));
    return sequence({participant("A"), participant("B")}, edges);
}

SequenceFrame fragment(std::vector<SequenceFrame::Section> sections, int64_t end, int64_t depth = 0) {
    SequenceFrame f;
    f.id = "f" + std::to_string(depth);
    f.kind = SequenceFrameKind::alt;
    f.sections = std::move(sections);
    f.endEdge = end;
    f.depth = depth;
    return f;
}

Note noteOver(std::vector<std::string> ids, int64_t order, std::string text = "Hi") {
    return {"n" + std::to_string(order), std::move(text), std::move(ids), NotePlacement::over, order};
}

// Row y of message i before the fit: the fit moves everything down by 16 (heads at 28, pad 44).
double row(const LaidOutDiagram& out, size_t i) {
    return out.edges.at(i).path.front().y - 16;
}

LaidOutDiagram laySequence(const Diagram& d) {
    HeuristicTextMeasurer m;
    return DiagramLayout::layoutSequence(d, {.config = LayoutConfig{}, .measurer = m});
}

LaidOutDiagram layParsed(std::vector<std::string> body) {
    body.insert(body.begin(), "sequenceDiagram");
    return laySequence(SequenceParser::parse(body));
}

} // namespace

// Heuristic participant heads of a short label are 72 x 38, so heads are seqHeadHeight (50) high.
TEST(SequenceLayout, TwoParticipantsOneMessage) {
    Diagram d = twoColumns(1);
    d.edges[0].label = "hi";
    LaidOutDiagram out = laySequence(d);
    ASSERT_EQ(out.nodes.size(), 2u);
    EXPECT_EQ(out.nodes[0].frame, (Rect{{44, 44}, {72, 50}}));
    EXPECT_EQ(out.nodes[1].frame, (Rect{{249, 44}, {72, 50}}));
    ASSERT_EQ(out.edges.size(), 1u);
    EXPECT_EQ(out.edges[0].path, (std::vector<Point>{{80, 138}, {285, 138}})); // 28 + 50 + 44, moved by 16
    EXPECT_EQ(out.edges[0].labelPoint, (Point{182.5, 138}));
    EXPECT_TRUE(out.edges[0].labelSize);
    ASSERT_EQ(out.lifelines.size(), 2u);
    EXPECT_EQ(out.lifelines[1].x, 285);
    EXPECT_EQ(out.lifelines[1].top, 94);
    EXPECT_EQ(out.lifelines[1].bottom, 138 + 61 + 10);
    EXPECT_EQ(out.lifelines[1].headFrame, out.nodes[1].frame);
    // The participants stand again under their lines.
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {321 + 44, 209 + 50 + 44}}));
    EXPECT_EQ(out.kind, DiagramKind::sequence);
    EXPECT_TRUE(out.frames.empty());
}

TEST(SequenceLayout, ColumnsAndRows) {
    // Wide heads push the columns apart; a tall head deepens every head and moves the rows down.
    LaidOutDiagram wide =
        laySequence(sequence({participant("A", std::string(40, 'w')), participant("B")}, {}));
    double wa = wide.nodes[0].frame.size.width, wb = wide.nodes[1].frame.size.width;
    EXPECT_NEAR(wide.lifelines[1].x - wide.lifelines[0].x, wa / 2 + 36 + wb / 2, 1e-9);
    EXPECT_GT(wa / 2 + 36 + wb / 2, 205);

    LaidOutDiagram tall =
        laySequence(sequence({participant("A", "1\n2\n3\n4"), participant("B")}, {message("A", "B", 0)}));
    EXPECT_EQ(tall.nodes[0].frame.size.height, 76);
    EXPECT_EQ(tall.nodes[1].frame.size.height, 76);
    EXPECT_EQ(row(tall, 0), 28 + 76 + 44);

    // A message naming an unknown participant takes its row but draws nothing.
    Diagram d = twoColumns(3);
    d.edges[1].to = "Z";
    LaidOutDiagram out = laySequence(d);
    ASSERT_EQ(out.edges.size(), 2u);
    EXPECT_EQ(row(out, 1), 122 + 2 * 61);
}

TEST(SequenceLayout, NotesStackInLanes) {
    struct Case {
        const char* name;
        std::vector<Note> notes;
        double firstRow;
        size_t placed;
    } cases[] = {
        // Two 47-high notes over A overlap: two lanes, then half the label (19 high) + 6.
        {"overlapping notes take two lanes",
         {noteOver({"A"}, 0), noteOver({"A"}, 0)},
         122 + 2 * 63 + 15.5,
         2},
        {"distant notes share a lane", {noteOver({"A"}, 0), noteOver({"B"}, 0)}, 122 + 63 + 15.5, 2},
        {"unknown participants take no room", {noteOver({"Z"}, 0)}, 122, 0},
        {"beyond the last message is never placed", {noteOver({"A"}, 5)}, 122, 0},
    };
    for (const auto& c : cases) {
        Diagram d = twoColumns(1);
        d.edges[0].label = "hi";
        d.notes = c.notes;
        LaidOutDiagram out = laySequence(d);
        EXPECT_EQ(row(out, 0), c.firstRow) << c.name;
        EXPECT_EQ(out.notes.size(), c.placed) << c.name;
    }
}

TEST(SequenceLayout, NoteGeometry) {
    Diagram d = twoColumns(1);
    d.notes = {noteOver({"A", "B"}, 0), noteOver({"A"}, 1), {"r", "Hi", {"B"}, NotePlacement::rightOf, 1}};
    LaidOutDiagram out = laySequence(d);
    ASSERT_EQ(out.notes.size(), 3u);
    // Over two columns 205 apart: at least 233 wide, centred between them.
    EXPECT_EQ(out.notes[0].frame, (Rect{{66, 138}, {233, 47}}));
    EXPECT_EQ(out.notes[0].anchorFrame, unionRect(out.nodes[0].frame, out.nodes[1].frame));
    EXPECT_EQ(out.edges[0].path.front().y, 138 + 63); // no label: the message starts at the cursor
    // Trailing notes: over one column, and right of B with its left edge 28 beyond the column.
    EXPECT_NEAR(midX(out.notes[1].frame), 80, 1e-9);
    EXPECT_EQ(minX(out.notes[2].frame), 285 + 28);
    EXPECT_EQ(minY(out.notes[1].frame), minY(out.notes[2].frame));
    EXPECT_EQ(out.lifelines[0].bottom, 138 + 63 + 61 + 63 + 10);
}

TEST(SequenceLayout, FragmentFrames) {
    // Around one plain message between columns 205 apart: 205 + 2 x 20 wide.
    Diagram d = twoColumns(1);
    d.frames = {fragment({{"cond", 0}}, 1)};
    LaidOutDiagram out = laySequence(d);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(row(out, 0), 122 + 50);
    EXPECT_EQ(out.frames[0].rect, (Rect{{60, 134 + 16}, {245, 62}}));
    EXPECT_EQ(out.frames[0].label, "cond");

    // A nested copy is inset by 12 on each side and ends 12 higher.
    d.frames.push_back(fragment({{std::nullopt, 0}}, 1, 1));
    out = laySequence(d);
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.frames[1].rect.size.width, 245 - 24);
    EXPECT_EQ(maxY(out.frames[0].rect) - maxY(out.frames[1].rect), 12);

    // A self message with a label w wide: from x - 20 to x + 90 + w, ending 26 lower.
    Diagram self = sequence({participant("A")}, {message("A", "A", 0, "loop")});
    self.frames = {fragment({{std::nullopt, 0}}, 1)};
    out = laySequence(self);
    double x = out.lifelines[0].x, w = out.edges[0].labelSize->width;
    EXPECT_NEAR(minX(out.frames[0].rect), x - 20, 1e-9);
    EXPECT_NEAR(maxX(out.frames[0].rect), x + 90 + w, 1e-9);
    EXPECT_EQ(out.frames[0].rect.size.height, 50 - 12 + 26 + 24);

    // Sections divide halfway between their rows; unusable fragments are never produced.
    Diagram alt = twoColumns(2);
    alt.frames = {fragment({{"if", 0}, {"else", 1}}, 2), fragment({}, 1), fragment({{"x", 1}}, 1)};
    out = laySequence(alt);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(row(out, 1), 122 + 50 + 61 + 26);
    ASSERT_EQ(out.frames[0].dividers.size(), 1u);
    EXPECT_EQ(out.frames[0].dividers[0].y, (out.edges[0].path[0].y + out.edges[1].path[0].y) / 2);
    EXPECT_EQ(out.frames[0].dividers[0].label, "else");
}

TEST(SequenceLayout, PhaseBands) {
    Diagram d = twoColumns(4);
    d.sequenceBands = {{"Later", std::nullopt, std::nullopt, 3, std::nullopt},
                       {"First", "c", "red", 0, std::nullopt}};
    LaidOutDiagram out = laySequence(d);
    ASSERT_EQ(out.seqBands.size(), 2u);
    EXPECT_EQ(out.seqBands[0].label, "First");
    EXPECT_EQ(out.seqBands[0].minY, out.lifelines[0].top + 12);
    EXPECT_EQ(out.seqBands[0].maxY, out.edges[3].path[0].y - 30.5);
    EXPECT_EQ(out.seqBands[1].minY, out.seqBands[0].maxY);
    EXPECT_EQ(out.seqBands[1].maxY, out.lifelines[0].bottom);
    EXPECT_EQ(out.nodes[0].frame.origin.x, 44 + 132);
    EXPECT_EQ(out.edges[0].path[0].x, 80 + 132);

    // A band after a message that drew nothing starts a quarter row spacing above its row.
    d.edges[1].from = "Z";
    d.sequenceBands[0].startOrder = 2;
    out = laySequence(d);
    EXPECT_EQ(out.seqBands[1].minY, out.edges[1].path[0].y - 15.25);

    // No usable band: no bands, but the drawing still moves right.
    d.sequenceBands = {{"Nowhere", std::nullopt, std::nullopt, 40, std::nullopt}};
    out = laySequence(d);
    EXPECT_TRUE(out.seqBands.empty());
    EXPECT_EQ(out.bounds.size.width, 321 + 44 + 132);
}

TEST(SequenceLayout, EmptyDiagram) {
    LaidOutDiagram out = laySequence(sequence({}, {}));
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {88, 88}}));
    EXPECT_TRUE(out.lifelines.empty());
}

// Fragment captions, measured as the view draws them (beside the tab, under each divider), stay
// inside their frame and clear of the message texts below them.
TEST(SequenceLayout, FragmentCaptionsFitTheirFrames) {
    const std::string longText =
        "every five seconds until the payment provider confirms the charge or the order times out";
    struct Case {
        const char* name;
        Diagram diagram;
    };
    Diagram loop = twoColumns(1);
    loop.edges[0].label = "poll status";
    loop.frames = {fragment({{longText, 0}}, 1)};
    Diagram alt = twoColumns(2);
    alt.edges[0].label = "201 Created";
    alt.edges[1].label = "402 Payment Required";
    alt.frames = {
        fragment({{"ok", 0}, {"the card was declined by the issuing bank after three attempts", 1}}, 2)};
    Diagram self = sequence({participant("A")}, {message("A", "A", 0, "retry")});
    self.frames = {fragment({{"retry until the server answers or we give up", 0}}, 1)};
    Diagram nested = twoColumns(2);
    nested.edges[1].label = "ack";
    nested.frames = {fragment({{"outer", 0}}, 2), fragment({{longText, 1}}, 2, 1)};
    const Case cases[] = {
        {"long caption over a short message", loop},
        {"long divider caption", alt},
        {"caption wider than a self message", self},
        {"nested long caption", nested},
    };
    HeuristicTextMeasurer m;
    for (const Case& c : cases) {
        LaidOutDiagram out = laySequence(c.diagram);
        ASSERT_EQ(out.frames.size(), c.diagram.frames.size()) << c.name;
        // The top of the text of the first message at or below y.
        auto textTopBelow = [&](double y) {
            double top = std::numeric_limits<double>::infinity();
            for (const LaidOutEdge& e : out.edges) {
                double row = e.path.front().y;
                double textTop = e.labelPoint && e.labelSize
                                     ? std::min(row, e.labelPoint->y - e.labelSize->height / 2)
                                     : row;
                if (row > y) top = std::min(top, textTop);
            }
            return top;
        };
        auto check = [&](const Rect& frame, double left, double top, double wrap, const std::string& text) {
            Size size = m.size(text, MeasuredFont::fragmentLabel, wrap);
            EXPECT_LE(left + size.width, maxX(frame) + 1e-9) << c.name << ": " << text;
            EXPECT_LE(top + size.height, textTopBelow(top)) << c.name << ": " << text;
        };
        for (const LaidOutFrame& f : out.frames) {
            Size word = m.size(rawValue(f.kind), MeasuredFont::fragmentKeyword);
            double tabRight = minX(f.rect) + word.width + 10,
                   tabMiddle = minY(f.rect) + (word.height + 2) / 2;
            double lineHeight = fontStyle(MeasuredFont::fragmentLabel).lineHeight;
            if (f.label)
                check(f.rect, tabRight + 4, tabMiddle - lineHeight / 2, maxX(f.rect) - tabRight - 10,
                      *f.label);
            for (const LaidOutFrame::Divider& d : f.dividers) {
                if (d.label) check(f.rect, minX(f.rect) + 6, d.y + 2, f.rect.size.width - 12, *d.label);
            }
        }
        // An inner frame stays inside the outer one.
        for (const LaidOutFrame& inner : out.frames) {
            for (const LaidOutFrame& outer : out.frames) {
                if (inner.depth > outer.depth) {
                    EXPECT_LE(maxX(inner.rect), maxX(outer.rect)) << c.name;
                }
            }
        }
    }
}

// Three columns with bars on the middle one: an outer bar over messages 1 to 3 and a nested one
// at message 2. Each message meets the lifeline, or the innermost bar there on the side facing
// the other end; the bars follow the lifelines through the fit and the band shift.
TEST(SequenceLayout, MessagesMeetTheirActivationBars) {
    Diagram d = sequence({participant("A"), participant("B"), participant("C")},
                         {message("A", "B", 0), message("A", "B", 1), message("C", "B", 2),
                          message("B", "A", 3), message("B", "B", 4), message("B", "B", 5)});
    d.activations =
        std::vector<SequenceActivation>{{"B", 1, 3, 0}, {"B", 2, 2, 1}, {"B", 5, 5, 0}, {"Z", 0, 5, 0}};
    const struct {
        size_t message;
        double start, end; // offsets from the sender's and the receiver's lifelines
    } meets[] = {
        {0, 0, 0},  // before any bar
        {1, 0, -5}, // the outer bar's left side
        {2, 0, 10}, // the nested bar's right side, facing C
        {3, -5, 0}, // leaves the outer bar on the left
        {4, 0, 0},  // a self message below the bars
        {5, 5, 5},  // a self message inside a bar leaves and returns on its right side
    };
    for (bool bands : {false, true}) {
        SCOPED_TRACE(bands ? "with bands" : "without bands");
        if (bands) d.sequenceBands = {{"Phase", std::nullopt, std::nullopt, 0, std::nullopt}};
        LaidOutDiagram out = laySequence(d);
        auto lifeline = [&](const std::string& id) {
            for (const Lifeline& l : out.lifelines)
                if (l.id == id) return l.x;
            ADD_FAILURE() << id;
            return 0.0;
        };
        for (const auto& m : meets) {
            const LaidOutEdge& e = out.edges.at(m.message);
            EXPECT_EQ(e.path.front().x - lifeline(e.edge.from), m.start) << m.message;
            EXPECT_EQ(e.path.back().x - lifeline(e.edge.to), m.end) << m.message;
        }
        ASSERT_TRUE(out.activations);
        ASSERT_EQ(out.activations->size(), 3u); // the bar of a participant without a column is left out
        const double b = lifeline("B");
        const std::vector<LaidOutActivation> want{
            {"B", {{b - 5, row(out, 1) + 16 - 6}, {10, row(out, 3) - row(out, 1) + 12}}, 0},
            {"B", {{b, row(out, 2) + 16 - 6}, {10, 12}}, 1},
            {"B", {{b - 5, row(out, 5) + 16 - 6}, {10, 22 + 12}}, 0},
        };
        EXPECT_EQ(*out.activations, want);
        for (const LaidOutActivation& bar : *out.activations)
            EXPECT_LE(maxX(bar.rect), out.bounds.size.width);
    }
}

// A message label stays between the lifelines it joins, clear of them by 20 (a number disc or a
// bar); a self message's label stays clear of the next lifeline. Short labels keep the spacing.
TEST(SequenceLayout, LabelsFitBetweenTheirLifelines) {
    const std::string wide = "POST /api/v2/orders/{orderId}/payments with the idempotency key header";
    const struct {
        const char* name;
        std::vector<Edge> messages;
        double firstGap; // expected distance between the first two columns; 0: only the invariant
    } cases[] = {
        {"short label keeps the spacing", {message("A", "B", 0, "hi")}, 205},
        {"wide label", {message("A", "B", 0, wide)}, 0},
        {"wide label leftwards", {message("C", "B", 0, wide), message("B", "A", 1, wide)}, 0},
        {"wide label over two gaps keeps the first", {message("A", "C", 0, wide + " " + wide)}, 205},
        {"wide self message label", {message("A", "A", 0, wide), message("A", "B", 1, "ok")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutDiagram out =
            laySequence(sequence({participant("A"), participant("B"), participant("C")}, c.messages));
        std::unordered_map<std::string, double> x;
        for (const Lifeline& l : out.lifelines) x[l.id] = l.x;
        if (c.firstGap > 0) {
            EXPECT_EQ(x["B"] - x["A"], c.firstGap);
        }
        for (const LaidOutEdge& e : out.edges) {
            ASSERT_TRUE(e.labelPoint && e.labelSize);
            double left = e.labelPoint->x - e.labelSize->width / 2,
                   right = e.labelPoint->x + e.labelSize->width / 2;
            double fx = x[e.edge.from], tx = x[e.edge.to];
            if (e.edge.from == e.edge.to) {
                EXPECT_LE(right, x["B"] - 20);
            } else {
                EXPECT_GE(left, std::min(fx, tx) + 20);
                EXPECT_LE(right, std::max(fx, tx) - 20);
            }
        }
    }
}

// A note keeps its place among the fragment lines around it: inside a fragment when written
// inside it (also after its last message, or beside a column, where it must not stick out), above
// a fragment written after it, on its own side of a divider; and never on a message row.
TEST(SequenceLayout, NotesSitWhereTheyAreWrittenAmongFragmentLines) {
    enum Where { above, inside, below };
    const std::string side = "Note right of B: a side note long enough to reach well past the frame";
    const struct {
        const char* name;
        std::vector<std::string> body;
        std::vector<Where> perFrame; // in the diagram's frame order: inner fragments close first
        std::optional<bool> aboveDivider{};
    } cases[] = {
        {"after the last message, before end", {"loop", "A->>B: go", side, "end", "B->>A: back"}, {inside}},
        {"after end", {"loop", "A->>B: go", "end", side, "B->>A: back"}, {below}},
        {"trailing, before end", {"loop", "A->>B: go", side, "end"}, {inside}},
        {"trailing, after end", {"loop", "A->>B: go", "end", side}, {below}},
        {"before the loop line", {"A->>B: go", side, "loop", "B->>A: back", "end"}, {above}},
        {"after the loop line", {"A->>B: go", "loop", side, "B->>A: back", "end"}, {inside}},
        {"left of the first column",
         {"loop", "A->>B: go", "Note left of A: left side note, long too", "end"},
         {inside}},
        {"before else", {"alt ok", "A->>B: go", side, "else no", "B->>A: back", "end"}, {inside}, true},
        {"after else", {"alt ok", "A->>B: go", "else no", side, "B->>A: back", "end"}, {inside}, false},
        {"between two ends", {"loop", "opt", "A->>B: go", "end", side, "end", "B->>A: x"}, {below, inside}},
        {"before two ends", {"loop", "opt", "A->>B: go", side, "end", "end", "B->>A: x"}, {inside, inside}},
        {"after a self message", {"critical", "A->>A: self", "Note over A,B: spans both", "end"}, {inside}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutDiagram out = layParsed(c.body);
        ASSERT_EQ(out.notes.size(), 1u);
        ASSERT_EQ(out.frames.size(), c.perFrame.size());
        const Rect note = out.notes[0].frame;
        for (size_t k = 0; k < c.perFrame.size(); ++k) {
            const Rect f = out.frames[k].rect;
            Where got = maxY(note) < minY(f) ? above : minY(note) > maxY(f) ? below : inside;
            EXPECT_EQ(got, c.perFrame[k]) << "frame " << k;
            if (c.perFrame[k] == inside) {
                EXPECT_TRUE(minX(f) < minX(note) && maxX(note) < maxX(f) && minY(f) < minY(note) &&
                            maxY(note) < maxY(f))
                    << "frame " << k;
            }
        }
        if (c.aboveDivider) {
            ASSERT_EQ(out.frames[0].dividers.size(), 1u);
            double y = out.frames[0].dividers[0].y;
            EXPECT_EQ(maxY(note) < y, *c.aboveDivider);
            EXPECT_EQ(minY(note) > y, !*c.aboveDivider);
        }
        for (const LaidOutEdge& e : out.edges) {
            double top = e.path.front().y - (e.labelSize ? e.labelSize->height / 2 : 0);
            EXPECT_TRUE(e.path.back().y < minY(note) || maxY(note) < top) << e.id;
        }
        for (const Lifeline& l : out.lifelines) EXPECT_GT(l.bottom, maxY(note));
    }
}

// A destroyed participant's line ends at the message that destroys it, in a cross of its own
// unless that message's cross head already stands there; the other lines run on.
TEST(SequenceLayout, DestroyedLifelineEndsAtItsMessage) {
    const struct {
        const char* name;
        std::vector<std::string> body;
        size_t message; // the destroying message; past the last when none follows
        std::optional<bool> cross;
    } cases[] = {
        {"destroyed by a plain message", {"A->>B: make", "destroy B", "B-->>A: bye", "A->>C: on"}, 1, true},
        {"the message's cross head marks the end",
         {"A->>B: make", "destroy B", "A-xB: drop", "A->>C: on"},
         1,
         std::nullopt},
        {"a cross head at the other end", {"A->>B: make", "destroy B", "B-xA: drop", "A->>C: on"}, 1, true},
        {"destroyed after the last message", {"A->>B: make", "A->>C: on", "destroy B"}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutDiagram out = layParsed(c.body);
        ASSERT_EQ(out.lifelines.size(), 3u);
        const Lifeline& b = out.lifelines[1];
        EXPECT_EQ(b.destroyed, c.cross);
        EXPECT_FALSE(out.lifelines[0].destroyed);
        EXPECT_FALSE(out.lifelines[2].destroyed);
        if (c.message < out.edges.size())
            EXPECT_EQ(b.bottom, out.edges[c.message].path.front().y);
        else
            EXPECT_GT(b.bottom, out.edges.back().path.front().y);
        EXPECT_LT(b.bottom, out.lifelines[0].bottom);
        EXPECT_EQ(out.lifelines[0].bottom, out.lifelines[2].bottom);
    }
}

// However deep the nesting, every frame holds the ends of its messages and stays inside the one
// around it.
TEST(SequenceLayout, DeeplyNestedFramesHoldTheirMessages) {
    LaidOutDiagram out =
        layParsed({"loop a", "alt b", "opt c", "critical d", "A->>B: x", "end", "end", "end", "end"});
    ASSERT_EQ(out.frames.size(), 4u);
    const LaidOutEdge& m = out.edges[0];
    for (size_t k = 0; k < out.frames.size(); ++k) {
        const Rect f = out.frames[k].rect;
        EXPECT_LT(minX(f), m.path.front().x) << k;
        EXPECT_GT(maxX(f), m.path.back().x) << k;
        if (k + 1 < out.frames.size()) {
            const Rect outer = out.frames[k + 1].rect;
            EXPECT_LE(minX(outer), minX(f)) << k;
            EXPECT_GE(maxX(outer), maxX(f)) << k;
        }
    }
}

namespace {

bool overlaps(const Rect& a, const Rect& b) {
    return minX(a) < maxX(b) - 0.5 && minX(b) < maxX(a) - 0.5 && minY(a) < maxY(b) - 0.5 &&
           minY(b) < maxY(a) - 0.5;
}

bool holds(const Rect& outer, const Rect& inner) {
    return minX(outer) <= minX(inner) && maxX(inner) <= maxX(outer) && minY(outer) <= minY(inner) &&
           maxY(inner) <= maxY(outer);
}

const std::vector<std::vector<std::string>>& syntaxPageDiagrams() {
    static const std::vector<std::vector<std::string>> bodies = {
        {"Alice->>Bob: Hello Bob, how are you ?", "Bob->>Alice: Fine, thank you. And you?",
         "create participant Carl", "Alice->>Carl: Hi Carl!", "create actor D as Donald", "Carl->>D: Hi!",
         "destroy Carl", "Alice-xCarl: We are too many", "destroy Bob", "Bob->>Alice: I agree"},
        {"box Purple Alice & John", "participant A", "participant J", "end", "box Another Group",
         "participant B", "participant C", "end", "A->>J: Hello John, how are you?", "J->>A: Great!",
         "A->>B: Hello Bob, how is Charley?", "B->>C: Hello Charley, how are you?"},
        {"participant Alice", "participant John", "rect rgb(191, 223, 255)",
         "note right of Alice: Alice calls John.", "Alice->>+John: Hello John, how are you?",
         "rect rgb(200, 150, 255)", "Alice->>+John: John, can you hear me?",
         "John-->>-Alice: Hi Alice, I can hear you!", "end", "John-->>-Alice: I feel great!", "end",
         "Alice ->>+ John: Did you want to go to the game tonight?",
         "John -->>- Alice: Yeah! See you there."},
        {"participant API@{ \"type\": \"boundary\" } as Public API",
         "actor DB@{ \"type\": \"database\" } as Users",
         "participant Svc@{ \"type\": \"control\" } as Auth Service", "participant Q@{ \"type\": \"queue\" }",
         "participant E@{ \"type\": \"entity\" }", "participant S@{ \"type\": \"collections\" }",
         "API->>Svc: Authenticate", "Svc->>DB: Query user", "DB-->>Svc: User data", "Svc-->>API: Token",
         "Svc-)Q: enqueue", "Q--)E: store", "E->>S: add"},
        {"A-|\\B: top half", "A--|/B: bottom half", "A/|-B: reverse top", "A\\|--B: reverse bottom",
         "A-\\\\B: top stick", "A--//B: bottom stick", "A//-B: reverse top stick",
         "A\\\\--B: reverse bottom stick", "B-|\\A: back", "A<<->>B: both", "A<<-->>B: both dashed"},
        {"critical Establish a connection to the DB", "Service-->DB: connect", "option Network timeout",
         "Service-->Service: Log error", "option Credentials rejected",
         "Service-->Service: Log different error", "end", "par_over Alice to Bob",
         "Service->>DB: Hello guys!", "and Alice to John", "Service->>Service: Hello guys!", "end",
         "break when the booking process fails", "DB-->Service: show failure", "end"},
    };
    return bodies;
}

} // namespace

// Every message's ends stand at its own participants' columns (a created one's head side), so
// each head is drawn at the end it was written at; no label, note or head lies over another.
TEST(SequenceLayout, SyntaxPageDiagramsDrawCleanly) {
    for (const auto& body : syntaxPageDiagrams()) {
        SCOPED_TRACE(body.front());
        LaidOutDiagram out = layParsed(body);
        std::unordered_map<std::string, const Lifeline*> line;
        for (const Lifeline& l : out.lifelines) line[l.id] = &l;
        std::vector<Rect> texts;
        for (const LaidOutNode& n : out.nodes) texts.push_back(n.frame);
        for (const LaidOutNote& n : out.notes) texts.push_back(n.frame);
        for (const LaidOutEdge& e : out.edges) {
            ASSERT_GE(e.path.size(), 2u);
            const Lifeline& from = *line.at(e.edge.from);
            const Lifeline& to = *line.at(e.edge.to);
            // Within a bar's or a created head's half width of its own column.
            double reach = e.edge.from == e.edge.to ? 0 : to.headFrame.size.width / 2 + 1;
            EXPECT_NEAR(e.path.front().x, from.x, 16);
            EXPECT_NEAR(e.path.back().x, to.x, std::max(16.0, reach));
            if (e.labelPoint && e.labelSize) texts.push_back(centeredRect(*e.labelPoint, *e.labelSize));
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(overlaps(texts[i], texts[j])) << i << " over " << j;
        for (const Rect& r : texts) EXPECT_TRUE(holds(out.bounds, r));
    }
}

TEST(SequenceLayout, CreatedParticipantStandsOnTheRowThatCreatesIt) {
    LaidOutDiagram out = layParsed({"A->>B: first", "create participant C", "A->>C: make", "C->>A: back"});
    ASSERT_EQ(out.nodes.size(), 3u);
    const LaidOutNode& c = out.nodes[2];
    double row = out.edges[1].path.front().y;
    EXPECT_DOUBLE_EQ(c.frame.origin.y + c.frame.size.height / 2, row);
    EXPECT_DOUBLE_EQ(out.lifelines[2].top, maxY(c.frame));
    // The message stops at the head's side, not under it.
    EXPECT_DOUBLE_EQ(out.edges[1].path.back().x, minX(c.frame));
    // Clear of the rows above and below.
    EXPECT_GT(minY(c.frame), out.edges[0].path.front().y + 10);
    EXPECT_LT(maxY(c.frame), out.edges[2].path.front().y - 10);
    EXPECT_DOUBLE_EQ(out.nodes[0].frame.origin.y, out.nodes[1].frame.origin.y);
}

TEST(SequenceLayout, BoxesHoldTheirParticipantsAndHighlightsTheirMessages) {
    LaidOutDiagram boxed = layParsed(syntaxPageDiagrams()[1]);
    ASSERT_TRUE(boxed.boxes);
    ASSERT_EQ(boxed.boxes->size(), 2u);
    const auto& boxes = *boxed.boxes;
    EXPECT_EQ(boxes[0].label, "Alice & John");
    EXPECT_EQ(boxes[0].color, "Purple");
    EXPECT_FALSE(boxes[1].color);
    EXPECT_FALSE(overlaps(boxes[0].rect, boxes[1].rect));
    for (size_t i = 0; i < 4; ++i) {
        const Rect& box = boxes[i / 2].rect;
        EXPECT_TRUE(holds(box, boxed.nodes[i].frame)) << i;
        EXPECT_LE(boxed.lifelines[i].bottom, maxY(box));
        EXPECT_FALSE(holds(boxes[1 - i / 2].rect, boxed.nodes[i].frame)) << i;
    }
    EXPECT_TRUE(holds(boxed.bounds, boxes[0].rect));
    // Room above the heads for the title.
    EXPECT_GE(minY(boxed.nodes[0].frame) - minY(boxes[0].rect), 20);

    LaidOutDiagram lit = layParsed(syntaxPageDiagrams()[2]);
    ASSERT_TRUE(lit.highlights);
    ASSERT_EQ(lit.highlights->size(), 2u);
    const Rect& outer = (*lit.highlights)[0].rect;
    const Rect& inner = (*lit.highlights)[1].rect;
    EXPECT_EQ((*lit.highlights)[0].color, "rgb(191, 223, 255)");
    EXPECT_TRUE(holds(outer, inner));
    EXPECT_TRUE(holds(outer, lit.notes.at(0).frame));
    for (size_t i = 0; i < lit.edges.size(); ++i) {
        const LaidOutEdge& e = lit.edges[i];
        Rect label = centeredRect(*e.labelPoint, *e.labelSize);
        EXPECT_EQ(holds(outer, label), i < 4) << i;
        EXPECT_EQ(holds(inner, label), i == 1 || i == 2) << i;
    }
}
