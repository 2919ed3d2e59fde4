/*
 * Checks how SequenceParser turns the lines of a sequence diagram into a Diagram and into reports
 * about lines it could not use. Most tests are tables: a row holds a name, some source lines and
 * the wanted result, and a loop parses the row and compares, with the name traced on failure. Two
 * helpers put the header line in front of the body; one returns the Diagram alone, the other adds
 * the reports. Positions are message indexes counted from zero: a fragment or highlight ends one
 * past its last message, while an activation ends on it.
 */
#include "engine/parse/SequenceParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

namespace tarlo {
namespace {

// Takes the body by value, so inserting the header leaves the caller's table row as it was. No
// report list is passed, so a test built on this helper sees what was drawn but not which lines
// were reported.
Diagram parseSeq(std::vector<std::string> body) {
    body.insert(body.begin(), "sequenceDiagram");
    return SequenceParser::parse(body);
}

// Keeps the order of the nodes, so comparing the result with a list checks the order in which
// participants joined as well as which ones exist.
std::vector<std::string> ids(const std::vector<Node>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n.id);
    return out;
}

// A row for the two arrow tests. `line` is the statement to parse and `line_` the expected stroke.
// `head` is the mark at the receiver and `tail` the one at the sender: `A<<->>B` has both, while
// `A/|-B` has a tail mark alone and still runs from A to B.
struct ArrowCase {
    const char* name;
    const char* line;
    EdgeLine line_;
    ArrowKind head;
    ArrowKind tail;
};

// Lower-casing a keyword of invalid bytes changes its length; the rest of the line is still cut
// from the line as written.
TEST(SequenceParser, AKeywordOfInvalidBytesIsReportedNotThrown) {
    LineReports reports;
    // The two middle lines hold bytes that are not valid UTF-8. They must neither stop the parse
    // nor swallow the message after them.
    const Diagram d = SequenceParser::parse(
        {"sequenceDiagram", "  B-\xd3\xc1\xc1\xbe\xc5\xdf\x90\x8e", "  \xff\xfe x", "  A->>B: hi"}, &reports);
    ASSERT_EQ(d.edges.size(), 1u);
    // One report for each of the two unreadable lines, none for the message.
    EXPECT_EQ(reports.size(), 2u);
}

// Arrow tokens contain shorter ones: `-->>` holds `->>`, `-->` and `->`. If a shorter one won, the
// leftover characters would land in a name; `A-->>B` cut at `->>` would give the sender `A-`.
// Checking `from` and `to` next to the stroke catches that.
TEST(SequenceParser, EveryArrowGivesItsLineAndEnds) {
    const ArrowCase cases[] = {
        {"syncBoth", "A<<->>B: sync", EdgeLine::solid, ArrowKind::filled, ArrowKind::filled},
        {"dashedBoth", "A<<-->>B", EdgeLine::dashed, ArrowKind::filled, ArrowKind::filled},
        {"dashedFilled", "A-->>B", EdgeLine::dashed, ArrowKind::filled, ArrowKind::none},
        {"solidFilled", "A->>B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"dashedCross", "A--xB", EdgeLine::dashed, ArrowKind::cross, ArrowKind::none},
        {"solidCross", "A-xB", EdgeLine::solid, ArrowKind::cross, ArrowKind::none},
        {"dashedAsync", "A--)B", EdgeLine::dashed, ArrowKind::async, ArrowKind::none},
        {"solidAsync", "A-)B", EdgeLine::solid, ArrowKind::async, ArrowKind::none},
        {"dashedOpen", "A-->B", EdgeLine::dashed, ArrowKind::none, ArrowKind::none},
        {"solidOpen", "A->B", EdgeLine::solid, ArrowKind::none, ArrowKind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq({c.line});
        // ASSERT leaves the test function on failure, so edges[0] below is not read from an empty
        // vector. It also skips the remaining rows, which an EXPECT would still run.
        ASSERT_EQ(d.edges.size(), 1u);
        const Edge& e = d.edges[0];
        // The id is sender, `->`, receiver and message index, whatever arrow was written, so
        // `A--xB` as the first message is `A->B#0` too.
        EXPECT_EQ(e.id, "A->B#0");
        EXPECT_EQ(e.from, "A");
        EXPECT_EQ(e.to, "B");
        EXPECT_EQ(e.line, c.line_);
        EXPECT_EQ(e.arrow, c.head);
        EXPECT_EQ(e.tailArrow, c.tail);
    }
}

struct MessageCase {
    const char* name;
    const char* line;
    const char* from; // nullptr: no message
    const char* to;
    // No label and an empty label differ: `A-->>B` has no colon and gives nullopt, `A->>B:` has
    // one with nothing after it and gives an empty string.
    std::optional<std::string> label;
};

// The first colon bounds the search for an arrow: in `A: x->>B` the arrow is part of the text, so
// there is no message. An arrow in quotes is passed over as well, so `"A->>B"-->C` is cut at the
// second one. The marks `+`, `-` and `()` beside an arrow do not belong to a name, which is why `+
// ->> -: x` gives no message.
TEST(SequenceParser, MessageEndsAndLabels) {
    const MessageCase cases[] = {
        {"plain", "Alice->>Bob: Hello", "Alice", "Bob", "Hello"},
        {"noLabel", "A-->>B", "A", "B", std::nullopt},
        {"emptyLabel", "A->>B:", "A", "B", ""},
        {"quotedLabel", "A->>B: \"say: hi\"", "A", "B", "say: hi"},
        {"lineBreakTag", "A->>B: one<BR/>two", "A", "B", "one\ntwo"},
        {"lineBreakSpaced", "A->>B: one<br  />two<br>three", "A", "B", "one\ntwo\nthree"},
        {"activate", "A->>+B: call", "A", "B", "call"},
        {"deactivate", "B-->>-A: done", "B", "A", "done"},
        {"spacedMarks", "A ->> + B : x", "A", "B", "x"},
        {"arrowAfterColonIgnored", "A: x->>B", nullptr, nullptr, std::nullopt},
        {"emptyFrom", "->>B: x", nullptr, nullptr, std::nullopt},
        {"onlyMarks", "+ ->> -: x", nullptr, nullptr, std::nullopt},
        {"noArrow", "Alice says hi", nullptr, nullptr, std::nullopt},
        {"keywordPrefixIsMessage", "activated A->>B", "activated A", "B", std::nullopt},
        {"arrowInQuotesHidden", "\"A->>B\"-->C", "\"A->>B\"", "C", std::nullopt},
        {"unicode", "Ünïcødé 🚀->>Zoë: 你好", "Ünïcødé 🚀", "Zoë", "你好"},
        {"centralTo", "A->>()B: x", "A", "B", "x"},
        {"centralFrom", "A()->>B", "A", "B", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq({c.line});
        // A line that gives no message must not leave participants behind: `->>B: x` names B, yet
        // the node list stays empty.
        if (!c.from) {
            EXPECT_TRUE(d.edges.empty());
            EXPECT_TRUE(d.nodes.empty());
            continue;
        }
        ASSERT_EQ(d.edges.size(), 1u);
        EXPECT_EQ(d.edges[0].from, c.from);
        EXPECT_EQ(d.edges[0].to, c.to);
        EXPECT_EQ(d.edges[0].label, c.label);
        // Sender first, then receiver. A row with a message from a participant to itself would
        // need a single id here, since a participant joins once.
        EXPECT_EQ(ids(d.nodes), (std::vector<std::string>{c.from, c.to}));
        EXPECT_EQ(d.nodes[0].shape, NodeShape::participant);
        // A participant known from a message alone is labelled with its id as written, quotes
        // included, as the `arrowInQuotesHidden` row shows.
        EXPECT_EQ(d.nodes[0].label, c.from);
    }
}

// The rules have different winners: the first mention fixes place and shape, the last `as` fixes
// the label, and a later declaration without `as` keeps the label. So `A->>B` followed by `actor A
// as Al` leaves A first with the participant shape but shows `Al`.
TEST(SequenceParser, ParticipantsKeepFirstShapeAndPlaceAndTakeLastAlias) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<std::string> order;
        // Label and shape are compared for the first node alone. In the `aliasAfter` row that node
        // is B, so the alias given to A is covered after the loop.
        std::string firstLabel;
        NodeShape firstShape;
    };
    // `as` has to be lower case: `participant A AS Alice` declares one participant whose id is the
    // whole text `A AS Alice`. The leading keyword may be upper case, as in `PARTICIPANT Api as
    // Gateway`.
    const Case cases[] = {
        {"aliasBefore", {"participant A as Alice", "A->>B: hi"}, {"A", "B"}, "Alice", NodeShape::participant},
        {"aliasAfter", {"B->>A: hi", "participant A as Alice"}, {"B", "A"}, "B", NodeShape::participant},
        {"actorAfterKeepsShape", {"A->>B", "actor A as Al"}, {"A", "B"}, "Al", NodeShape::participant},
        {"actorFirst", {"actor A as You", "A->>B"}, {"A", "B"}, "You", NodeShape::actor},
        {"lastAliasWins",
         {"participant A as One", "participant A as Two"},
         {"A"},
         "Two",
         NodeShape::participant},
        {"bareRedeclareKeepsAlias",
         {"participant A as One", "participant A"},
         {"A"},
         "One",
         NodeShape::participant},
        {"upperAsIsNoAlias",
         {"participant A AS Alice"},
         {"A AS Alice"},
         "A AS Alice",
         NodeShape::participant},
        {"keywordCase", {"PARTICIPANT Api as Gateway"}, {"Api"}, "Gateway", NodeShape::participant},
        {"createdParticipant",
         {"A->>A: boot", "create participant C as Carl", "A->>C: make", "destroy C", "A-xC: stop"},
         {"A", "C"},
         "A",
         NodeShape::participant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq(c.body);
        EXPECT_EQ(ids(d.nodes), c.order);
        ASSERT_FALSE(d.nodes.empty());
        EXPECT_EQ(d.nodes[0].label, c.firstLabel);
        EXPECT_EQ(d.nodes[0].shape, c.firstShape);
    }
    // Alias after a message relabels the existing node in place.
    Diagram d = parseSeq({"A->>B", "participant A as Alice"});
    EXPECT_EQ(d.nodes[0].label, "Alice");
    const Diagram created = parseSeq({"create actor D as Dora", "A->>D: hi"});
    // `create` adds D at its own line, before the message is read, so D stands ahead of its sender
    // A.
    EXPECT_EQ(ids(created.nodes), (std::vector<std::string>{"D", "A"}));
    EXPECT_EQ(created.nodes[0].label, "Dora");
    EXPECT_EQ(created.nodes[0].shape, NodeShape::actor);
}

// Six note lines give four notes. `note left of A` has no colon and `note over : nobody` has no
// participant, so neither adds a note.
TEST(SequenceParser, NotesTakePlacementIdsAndMessageCount) {
    Diagram d = parseSeq({"A->>B: one", "B->>A: two", "note over A,C: shared", "Note left of B: lhs",
                          "note RIGHT OF A: rhs", "note A: plain", "note left of A", "note over : nobody"});
    ASSERT_EQ(d.notes.size(), 4u);
    EXPECT_EQ(d.notes[0].nodeIDs, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(d.notes[0].placement, NotePlacement::over);
    // `order` is the number of messages read before the note, here `one` and `two`, so the note
    // stands after message index 1.
    EXPECT_EQ(d.notes[0].order, 2);
    EXPECT_EQ(d.notes[0].text, "shared");
    EXPECT_EQ(d.notes[1].placement, NotePlacement::leftOf);
    EXPECT_EQ(d.notes[1].nodeIDs, (std::vector<std::string>{"B"}));
    EXPECT_EQ(d.notes[2].placement, NotePlacement::rightOf);
    EXPECT_EQ(d.notes[2].text, "rhs");
    // A note line without a placement, `note A: plain`, falls back to over.
    EXPECT_EQ(d.notes[3].placement, NotePlacement::over);
    EXPECT_EQ(d.notes[3].nodeIDs, (std::vector<std::string>{"A"}));
    // Both notes stand at the same position, after two messages, so position alone cannot serve as
    // their id.
    EXPECT_NE(d.notes[0].id, d.notes[1].id);
    // A note names C first, so C joins after the message participants.
    EXPECT_EQ(ids(d.nodes), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(SequenceParser, AltWithElseGivesTwoSections) {
    Diagram d =
        SequenceParser::parse({"sequenceDiagram", "alt ok", "A->>B: one", "else fail", "B-->>A: two", "end"});
    ASSERT_EQ(d.edges.size(), 2u);
    // The number counts the messages of the whole diagram and not those of a pair: this is the
    // first message from B to A but the second overall, hence `#1`.
    EXPECT_EQ(d.edges[1].id, "B->A#1");
    ASSERT_EQ(d.frames.size(), 1u);
    const SequenceFrame& f = d.frames[0];
    EXPECT_EQ(f.kind, SequenceFrameKind::alt);
    ASSERT_EQ(f.sections.size(), 2u);
    EXPECT_EQ(f.sections[0].label, "ok");
    // A section starts at the index the next message will get and runs to the start of the next
    // section, or to `endEdge` for the last one. Here `ok` covers message 0 and `fail` covers
    // message 1.
    EXPECT_EQ(f.sections[0].startEdge, 0);
    EXPECT_EQ(f.sections[1].label, "fail");
    EXPECT_EQ(f.sections[1].startEdge, 1);
    EXPECT_EQ(f.endEdge, 2);
    EXPECT_EQ(f.depth, 0);
    EXPECT_FALSE(f.color);
}

// A fragment is recorded when it closes, so an inner one comes before the one around it: `loop`,
// `opt`, `A->>B`, `end`, `end` gives the opt with depth 1 and then the loop with depth 0.
TEST(SequenceParser, FragmentsNestCloseAndDivide) {
    struct Sec {
        std::optional<std::string> label;
        int64_t start;
    };
    // `end` is one past the last message of the fragment, and `depth` is the number of fragments
    // around it. A surrounding rect does not count: the loop in `fragmentInsideRect` has depth 0.
    struct Frame {
        SequenceFrameKind kind;
        std::vector<Sec> sections;
        int64_t end;
        int64_t depth;
    };
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<Frame> frames;
    };
    using K = SequenceFrameKind;
    // An `end` closes what was opened last, rect and box included. In `rectEndClosesTheRect` the
    // first `end` belongs to the rect, so the opt goes on over the second message and ends at 2;
    // if the rect were not tracked, the opt would end at 1. A fragment still open after the last
    // line is closed there: `unclosedPar` has three messages and ends at 3. In `dividerAnyKind` no
    // message precedes the `option`, so both sections start at 0.
    const Case cases[] = {
        {"loop", {"loop Every minute", "A->>B", "end"}, {{K::loop, {{"Every minute", 0}}, 1, 0}}},
        {"nestedClosesInnerFirst",
         {"loop", "opt", "A->>B", "end", "end"},
         {{K::opt, {{std::nullopt, 0}}, 1, 1}, {K::loop, {{std::nullopt, 0}}, 1, 0}}},
        {"unclosedPar",
         {"A->>B", "par one", "A->>C", "and two", "A->>D"},
         {{K::par, {{"one", 1}, {"two", 2}}, 3, 0}}},
        {"strayElseAndEnd", {"else x", "end", "A->>B"}, {}},
        {"dividerAnyKind",
         {"critical c", "option o", "A->>B", "end"},
         {{K::critical, {{"c", 0}, {"o", 0}}, 1, 0}}},
        {"breakKeyword", {"BREAK when done", "A->>B", "end"}, {{K::brk, {{"when done", 0}}, 1, 0}}},
        {"rectEndClosesTheRect",
         {"opt x", "rect rgb(0,0,0)", "A->>B", "end", "A->>B", "end"},
         {{K::opt, {{"x", 0}}, 2, 0}}},
        {"fragmentInsideRect",
         {"rect rgb(1,2,3)", "loop", "A->>B", "end", "A->>B", "end", "A->>B"},
         {{K::loop, {{std::nullopt, 0}}, 1, 0}}},
        {"boxEndClosesTheBox",
         {"critical c", "box Aqua", "participant A", "end", "A->>B", "end", "A->>B"},
         {{K::critical, {{"c", 0}}, 1, 0}}},
        {"blankLabelAbsent", {"alt   ", "A->>B", "end"}, {{K::alt, {{std::nullopt, 0}}, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq(c.body);
        // The frames are compared by index, so the lengths have to agree before the loop reads
        // d.frames[i].
        ASSERT_EQ(d.frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const auto& got = d.frames[i];
            const auto& want = c.frames[i];
            EXPECT_EQ(got.kind, want.kind) << i;
            EXPECT_EQ(got.endEdge, want.end) << i;
            EXPECT_EQ(got.depth, want.depth) << i;
            ASSERT_EQ(got.sections.size(), want.sections.size()) << i;
            for (size_t s = 0; s < want.sections.size(); ++s) {
                EXPECT_EQ(got.sections[s].label, want.sections[s].label) << i << "/" << s;
                EXPECT_EQ(got.sections[s].startEdge, want.sections[s].start) << i << "/" << s;
            }
        }
    }
}

// Names and notes show as written, without quotes and with line breaks where "<br>" stands.
TEST(SequenceParser, ShownText) {
    Diagram d = parseSeq(
        {"participant P as \"Payment API\"", "actor U as Kundin<br/>Berlin", "participant \"Quoted name\"",
         "participant Plain", "participant D@{ \"type\": \"database\" } as \"Orders\"",
         "Note right of P: Risk check<br/>before any charge", "Note over P: \"kept\" #quot;x#quot;"});
    ASSERT_EQ(d.nodes.size(), 5u);
    EXPECT_EQ(d.nodes[0].label, "Payment API");
    EXPECT_EQ(d.nodes[1].label, "Kundin\nBerlin");
    // The id keeps the quotes and the label drops them, so the two must not be used in place of
    // each other.
    EXPECT_EQ(d.nodes[2].id, "\"Quoted name\"");
    EXPECT_EQ(d.nodes[2].label, "Quoted name");
    EXPECT_EQ(d.nodes[3].label, "Plain");
    EXPECT_EQ(d.nodes[4].label, "Orders");
    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_EQ(d.notes[0].text, "Risk check\nbefore any charge");
    // These quotes surround one word and not the whole text, and they stay. `#quot;` is turned
    // into a quote character.
    EXPECT_EQ(d.notes[1].text, "\"kept\" \"x\"");
}

TEST(SequenceParser, StatementsWithoutDrawingAreSkipped) {
    // `activate A` names a participant but adds no node. The `end` closes the box, which was
    // opened last, and the `else` finds no fragment to divide. A second header inside the body
    // draws nothing either.
    Diagram d = parseSeq({"%% comment", "", "   ", "autonumber", "activate A", "deactivate A",
                          "rect rgb(0,0,0)", "box Aqua Group", "end", "else", "sequenceDiagram"});
    EXPECT_TRUE(d.nodes.empty());
    EXPECT_TRUE(d.edges.empty());
    EXPECT_TRUE(d.frames.empty());
    EXPECT_TRUE(d.notes.empty());
    EXPECT_FALSE(d.title);
}

TEST(SequenceParser, DiagramRecordFields) {
    std::vector<std::string> body{"sequenceDiagram", "title First", "Title  Second one ", "A->>B: x"};
    Diagram a = SequenceParser::parse(body);
    Diagram b = SequenceParser::parse(body);
    EXPECT_EQ(a.kind, DiagramKind::sequence);
    // The later title replaces the first. The spaces around its text are trimmed, and the keyword
    // is accepted with a capital letter.
    EXPECT_EQ(a.title, "Second one");
    EXPECT_EQ(a.direction, Direction::topToBottom);
    // The lines are joined as given: the space after `one` stays, and no line feed follows the
    // last line.
    EXPECT_EQ(a.rawSource, "sequenceDiagram\ntitle First\nTitle  Second one \nA->>B: x");
    EXPECT_EQ(a.bodyStartLine, 0);
    // Two parses of the same lines get different diagram ids but equal edges, so edges must not
    // depend on anything that changes from one parse to the next.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.edges, b.edges);
}

// A diagram written the way people write them: aliases, activations, notes over two,
// nested fragments inside a rect, comments, Unicode names and stray carriage returns.
TEST(SequenceParser, RealisticDiagram) {
    // The message indexes behind the values below: Place order 0, charge 1, 200 OK 2, poll 3, 402
    // is 4, Receipt 5. Three blocks are opened (rect, alt, loop) but four `end` lines follow, so
    // the last one has nothing to close and must not disturb the result.
    Diagram d = SequenceParser::parse({
        "sequenceDiagram\r",
        "    %% checkout flow\r",
        "    autonumber",
        "    actor U as Kundin 👩",
        "    participant W as Web shop",
        "    participant P as \"Payment API\"",
        "    U->>+W: Place order\r",
        "    rect rgb(240, 240, 255)",
        "        W->>+P: charge(amount)",
        "        alt card accepted",
        "            P-->>W: 200 OK",
        "            loop until settled",
        "                W-)P: poll",
        "            end",
        "        else declined",
        "            P--xW: 402<br>declined",
        "        end",
        "        deactivate P",
        "    end",
        "    Note over U,W: Bestätigung\r",
        "    W-->>-U: Receipt",
        "end\r",
    });
    EXPECT_EQ(ids(d.nodes), (std::vector<std::string>{"U", "W", "P"}));
    EXPECT_EQ(d.nodes[0].shape, NodeShape::actor);
    EXPECT_EQ(d.nodes[0].label, "Kundin 👩");
    EXPECT_EQ(d.nodes[2].label, "Payment API");
    ASSERT_EQ(d.edges.size(), 6u);
    // The source line ends in a carriage return, which must not reach the label.
    EXPECT_EQ(d.edges[0].label, "Place order");
    EXPECT_EQ(d.edges[3].arrow, ArrowKind::async);
    EXPECT_EQ(d.edges[4].label, "402\ndeclined");
    EXPECT_EQ(d.edges[5].id, "W->U#5");
    ASSERT_EQ(d.frames.size(), 2u);
    // The loop closes before the alt and therefore comes first. Its depth of 1 comes from the alt;
    // the rect around both is not counted.
    EXPECT_EQ(d.frames[0].kind, SequenceFrameKind::loop);
    EXPECT_EQ(d.frames[0].depth, 1);
    EXPECT_EQ(d.frames[1].kind, SequenceFrameKind::alt);
    ASSERT_EQ(d.frames[1].sections.size(), 2u);
    // `else` is read after messages 0 to 3, and the alt closes after message 4, so the second
    // section holds just the 402 message.
    EXPECT_EQ(d.frames[1].sections[1].startEdge, 4);
    EXPECT_EQ(d.frames[1].endEdge, 5);
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].text, "Bestätigung");
    EXPECT_EQ(d.notes[0].order, 5);
    EXPECT_EQ(d.edges[0].number, 1);
    EXPECT_EQ(d.edges[5].number, 6);
    ASSERT_TRUE(d.activations);
    // W opens at message 0 through `+` and ends at 5 through the `-` there. P opens at 1 and is
    // ended by `deactivate P`, which applies to the message before it, 4. Bars are listed in the
    // order they open, although P closes first.
    EXPECT_EQ(*d.activations, (std::vector<SequenceActivation>{{"W", 0, 5, 0}, {"P", 1, 4, 0}}));
}

TEST(SequenceParser, AutonumberNumbersMessages) {
    // The largest number a message can carry. In the `no overflow` row the first message gets it;
    // adding the step of 1 would overflow, so the next message stays unnumbered.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // `autonumber off` keeps the counter, and the unnumbered message in between uses up nothing,
    // so numbering resumes at 2. A given start replaces the counter, as `autonumber 100` does. A
    // start too large for int64_t is dropped, which leaves the default of 1.
    const struct {
        const char* name;
        std::vector<std::string> body;
        // One entry for each message of the body; nullopt stands for a message without a number.
        std::vector<std::optional<int64_t>> numbers;
    } cases[] = {
        {"off by default", {"A->>B", "B->>A"}, {std::nullopt, std::nullopt}},
        {"from one", {"autonumber", "A->>B", "B->>A", "A->>A"}, {1, 2, 3}},
        {"start", {"autonumber 3", "A->>B", "B->>A"}, {3, 4}},
        {"start and step", {"autonumber 10 5", "A->>B", "B->>A", "A->>B"}, {10, 15, 20}},
        {"from the next message", {"A->>B", "autonumber", "B->>A"}, {std::nullopt, 1}},
        {"off and on again continues",
         {"autonumber", "A->>B", "autonumber off", "B->>A", "Autonumber", "A->>B"},
         {1, std::nullopt, 2}},
        {"restart", {"autonumber", "A->>B", "autonumber 100", "B->>A"}, {1, 100}},
        {"no overflow", {"autonumber 9223372036854775807", "A->>B", "B->>A"}, {kMax, std::nullopt}},
        {"out of range start", {"autonumber 99999999999999999999", "A->>B"}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq(c.body);
        ASSERT_EQ(d.edges.size(), c.numbers.size());
        for (size_t i = 0; i < d.edges.size(); ++i) EXPECT_EQ(d.edges[i].number, c.numbers[i]) << i;
    }
}

// A bar holds the participant, its first and last message and its nesting depth. Both indexes are
// inclusive: `A->>+B`, `B-->>-A` gives B from 0 to 1. The `+` opens a bar for the receiver, the
// `-` ends one of the sender.
TEST(SequenceParser, ActivationsSpanTheirRows) {
    using A = SequenceActivation;
    // Ending takes the bar that was opened last for that participant. In the nested row message 2
    // ends the bar begun at 1 (depth 1), and message 3 the one begun at 0 (depth 0). Depth is
    // counted per participant, so C has depth 0 while a bar of B is open. `activate` takes the
    // index of the message before it, or 0 when no message has been read yet.
    const struct {
        const char* name;
        std::vector<std::string> body;
        std::vector<SequenceActivation> bars;
    } cases[] = {
        {"shorthand: + on the receiver, - ends the sender's bar",
         {"A->>+B: call", "B-->>-A: done"},
         {A{"B", 0, 1, 0}}},
        {"statements after the message they follow",
         {"A->>B: hi", "activate B", "B->>C: ask", "C-->>B: ok", "deactivate B"},
         {A{"B", 0, 2, 0}}},
        {"nested bars of one participant",
         {"A->>+B: a", "A->>+B: b", "B-->>-A: c", "B-->>-A: d"},
         {A{"B", 0, 3, 0}, A{"B", 1, 2, 1}}},
        {"each participant its own stack",
         {"A->>+B", "B->>+C", "C-->>-B", "B-->>-A"},
         {A{"B", 0, 3, 0}, A{"C", 1, 2, 0}}},
        {"an open bar runs to the last message", {"A->>+B", "B->>C", "C->>A"}, {A{"B", 0, 2, 0}}},
        {"before the first message", {"activate A", "A->>B", "deactivate A"}, {A{"A", 0, 0, 0}}},
        {"activated at the message that ends it", {"A->>B", "activate B", "deactivate B"}, {A{"B", 0, 0, 0}}},
        {"ending a bar that is not open changes nothing", {"A->>B", "deactivate B", "B-->>-A"}, {}},
        {"no message, no row to draw on", {"activate A", "deactivate A"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq(c.body);
        // Without a bar to draw the field is absent rather than an empty list. That covers an
        // `activate` in a diagram without messages too, as there is no message index it could
        // refer to.
        if (c.bars.empty()) {
            EXPECT_FALSE(d.activations);
            continue;
        }
        ASSERT_TRUE(d.activations);
        EXPECT_EQ(*d.activations, c.bars);
    }
}

// Notes standing before a message are counted at each fragment line written after them, so the
// drawing keeps them on the side of that line where they were written.
TEST(SequenceParser, FragmentLinesCountTheNotesWrittenBeforeThem) {
    using Counts = std::vector<std::optional<int64_t>>; // per section, then the end
    // A count covers the notes between the latest message and the fragment line, and a count of
    // zero is stored as nullopt. In the `else` row nothing stands before `alt`, note n before
    // `else` gives 1, and note m is followed by a message, so the `end` after that counts none.
    const struct {
        const char* name;
        std::vector<std::string> body;
        Counts counts;
    } cases[] = {
        {"notes after every line count nothing",
         {"loop", "Note over A: n", "A->>B", "end", "Note over A: m"},
         {std::nullopt, std::nullopt}},
        {"a note before the loop line",
         {"A->>B", "Note over A: n", "loop", "B->>A", "end"},
         {1, std::nullopt}},
        {"two notes before the end",
         {"loop", "A->>B", "Note over A: n", "Note over B: m", "end"},
         {std::nullopt, 2}},
        {"a note before else, another after it",
         {"alt ok", "A->>B", "Note over A: n", "else", "Note over B: m", "B->>A", "end"},
         {std::nullopt, 1, std::nullopt}},
        {"notes of an earlier position are not counted",
         {"Note over A: n", "A->>B", "loop", "B->>A", "end"},
         {std::nullopt, std::nullopt}},
        {"an unclosed fragment holds the notes at the end",
         {"opt", "A->>B", "Note over A: n"},
         {std::nullopt, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseSeq(c.body);
        // Each row needs exactly one fragment, because the counts are read from frames[0] alone.
        ASSERT_EQ(d.frames.size(), 1u);
        Counts got;
        for (const auto& s : d.frames[0].sections) got.push_back(s.notesBefore);
        got.push_back(d.frames[0].notesBeforeEnd);
        EXPECT_EQ(got, c.counts);
    }
}

TEST(SequenceParser, DestroyEndsAParticipantAtTheNextMessage) {
    Diagram d = parseSeq({"create participant C", "A->>C: make", "destroy C", "A-xC: drop", "A->>B: on",
                          "destroy B", "destroy"});
    ASSERT_TRUE(d.destructions);
    // `destroy` takes the index of the message that comes next. C is destroyed after message 0 and
    // so gets 1. No message follows `destroy B`, so it gets 3, the number of messages and one past
    // the last index. The bare `destroy` adds no entry.
    EXPECT_EQ(*d.destructions, (std::vector<SequenceDestruction>{{"C", 1}, {"B", 3}}));
    EXPECT_EQ(ids(d.nodes), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_FALSE(parseSeq({"A->>B"}).destructions);

    // Both kinds of record survive a round trip, and are not written when absent.
    Diagram counted = parseSeq({"loop", "A->>B", "Note over A: n", "end", "destroy B", "B->>A"});
    Json j = counted;
    // `counted` fills both fields: the note before `end` is counted there, and `destroy B` refers
    // to message 1. Losing either on the way to JSON and back would show up here.
    EXPECT_EQ(j.get<Diagram>(), counted);
    Json plain = parseSeq({"loop", "A->>B", "end", "Note over A: n"});
    EXPECT_FALSE(plain.contains("destructions"));
    // In `plain` the note stands after `end`, so the fragment has nothing to count and the key is
    // left out.
    EXPECT_FALSE(plain["frames"][0].contains("notesBeforeEnd"));
    EXPECT_FALSE(plain["frames"][0]["sections"][0].contains("notesBefore"));
}

TEST(SequenceParser, DeclarationsWithProperties) {
    // The `type` property decides the shape over the keyword: `actor C` with type `control` gets
    // the control shape. Properties without quotes, as in `{type: boundary}`, are read too, and a
    // missing closing brace still gives the id U. An unknown type such as `cloud` falls back to
    // the plain participant.
    const struct {
        const char* line;
        const char* id;
        const char* label;
        NodeShape shape;
    } cases[] = {
        {"participant A@{ \"type\": \"actor\" }", "A", "A", NodeShape::actor},
        {"participant DB@{ \"type\" : \"database\" }", "DB", "DB", NodeShape::cylinder},
        {"participant Q@{ \"type\": \"queue\" } as Jobs", "Q", "Jobs", NodeShape::queue},
        {"actor C@{ \"type\": \"control\", \"alias\": \"Controller\" }", "C", "Controller",
         NodeShape::control},
        {"participant B@{type: boundary}", "B", "B", NodeShape::boundary},
        {"participant E@{ \"type\": \"entity\" }", "E", "E", NodeShape::entityGlyph},
        {"participant S@{ \"type\": \"collections\" }", "S", "S", NodeShape::collections},
        {"participant X@{ \"type\": \"cloud\" }", "X", "X", NodeShape::participant},
        {"actor U@{ \"type\": \"actor\"", "U", "U", NodeShape::actor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The message comes second, so the declared participant is at nodes[0] even where it is
        // neither A nor B.
        Diagram d = parseSeq({c.line, "A->>B"});
        ASSERT_FALSE(d.nodes.empty());
        EXPECT_EQ(d.nodes[0].id, c.id);
        EXPECT_EQ(d.nodes[0].label, c.label);
        EXPECT_EQ(d.nodes[0].shape, c.shape);
    }
}

TEST(SequenceParser, DeepNestingNeedsNoStack) {
    // Deep enough that a parser making one nested call per level would risk running out of stack.
    // The loops get no `end`, so they are closed together when the input ends.
    const size_t depth = 100000;
    std::vector<std::string> body{"sequenceDiagram"};
    for (size_t i = 0; i < depth; ++i) body.push_back("loop");
    body.push_back("A->>B");
    Diagram d = SequenceParser::parse(body);
    ASSERT_EQ(d.frames.size(), depth);
    // Closing goes from the inside out: the first frame recorded is the innermost, with 99999
    // others around it, and the last is the outermost with none.
    EXPECT_EQ(d.frames.front().depth, static_cast<int64_t>(depth - 1));
    EXPECT_EQ(d.frames.back().depth, 0);
    EXPECT_EQ(d.frames.back().endEdge, 1);
    // These loops share kind, start and end, so an id built from those values alone would repeat.
    // The set drops duplicates, and its size reveals them.
    std::set<std::string> frameIDs;
    for (const auto& f : d.frames) frameIDs.insert(f.id);
    EXPECT_EQ(frameIDs.size(), depth);
}

TEST(SequenceParser, FrameKindKeywords) {
    EXPECT_EQ(SequenceParser::frameKind("break"), SequenceFrameKind::brk);
    EXPECT_EQ(SequenceParser::frameKind("critical"), SequenceFrameKind::critical);
    // `brk` is the spelling of the enumerator and not a keyword of the diagram language, so it
    // must not be found.
    EXPECT_FALSE(SequenceParser::frameKind("brk"));
    // The lookup is case-sensitive. A body may still say `BREAK`, as FragmentsNestCloseAndDivide
    // shows, so folding the case is not the job of this function.
    EXPECT_FALSE(SequenceParser::frameKind("Loop"));
    // `else` divides a fragment that is already open and does not start one.
    EXPECT_FALSE(SequenceParser::frameKind("else"));
}

} // namespace
} // namespace tarlo

namespace tarlo {
namespace {

// The counterpart of parseSeq for tests that also need to know which lines were reported.
std::pair<Diagram, LineReports> readSeq(std::vector<std::string> body) {
    body.insert(body.begin(), "sequenceDiagram");
    LineReports reports;
    Diagram d = SequenceParser::parse(body, &reports);
    // The moves are needed to avoid copies: a local returned by itself is moved automatically, but
    // one that initialises a member of the pair is not.
    return {std::move(d), std::move(reports)};
}

// The meaning of the slash changes with the side: at the receiver `\` is the top barb (`A-|\B`),
// at the sender `/` is (`A/|-B`). A reversed token keeps A as the sender and puts its mark on the
// tail, so the head is none. Backslashes are doubled for C++: `"A-\\\\B"` stands for the text
// `A-\\B`.
TEST(SequenceParser, HalfArrowsKeepTheirEndAndBarb) {
    const ArrowCase cases[] = {
        {"topHalf", "A-|\\B", EdgeLine::solid, ArrowKind::halfTop, ArrowKind::none},
        {"dashedTopHalf", "A--|\\B", EdgeLine::dashed, ArrowKind::halfTop, ArrowKind::none},
        {"bottomHalf", "A-|/B", EdgeLine::solid, ArrowKind::halfBottom, ArrowKind::none},
        {"dashedBottomHalf", "A--|/B", EdgeLine::dashed, ArrowKind::halfBottom, ArrowKind::none},
        {"reverseTopHalf", "A/|-B", EdgeLine::solid, ArrowKind::none, ArrowKind::halfTop},
        {"dashedReverseTopHalf", "A/|--B", EdgeLine::dashed, ArrowKind::none, ArrowKind::halfTop},
        {"reverseBottomHalf", "A\\|-B", EdgeLine::solid, ArrowKind::none, ArrowKind::halfBottom},
        {"dashedReverseBottomHalf", "A\\|--B", EdgeLine::dashed, ArrowKind::none, ArrowKind::halfBottom},
        {"topStick", "A-\\\\B", EdgeLine::solid, ArrowKind::stickTop, ArrowKind::none},
        {"dashedTopStick", "A--\\\\B", EdgeLine::dashed, ArrowKind::stickTop, ArrowKind::none},
        {"bottomStick", "A-//B", EdgeLine::solid, ArrowKind::stickBottom, ArrowKind::none},
        {"dashedBottomStick", "A--//B", EdgeLine::dashed, ArrowKind::stickBottom, ArrowKind::none},
        {"reverseTopStick", "A//-B", EdgeLine::solid, ArrowKind::none, ArrowKind::stickTop},
        {"dashedReverseTopStick", "A//--B", EdgeLine::dashed, ArrowKind::none, ArrowKind::stickTop},
        {"reverseBottomStick", "A\\\\-B", EdgeLine::solid, ArrowKind::none, ArrowKind::stickBottom},
        {"dashedReverseBottomStick", "A\\\\--B", EdgeLine::dashed, ArrowKind::none, ArrowKind::stickBottom},
        {"spaced", "A -|\\ B: hi", EdgeLine::solid, ArrowKind::halfTop, ArrowKind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [d, reports] = readSeq({c.line});
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(d.edges.size(), 1u);
        const Edge& e = d.edges[0];
        EXPECT_EQ(e.from, "A");
        EXPECT_EQ(e.to, "B");
        EXPECT_EQ(e.line, c.line_);
        EXPECT_EQ(e.arrow, c.head);
        EXPECT_EQ(e.tailArrow, c.tail);
    }
}

TEST(SequenceParser, ConstructsReadWhole) {
    const struct {
        const char* name;
        std::vector<std::string> body;
        // The rows look at different fields, so each brings its own check. A failing ASSERT inside
        // it leaves just the lambda, and the loop goes on with the JSON comparison of the same
        // row.
        std::function<void(const Diagram&)> check;
    } cases[] = {
        {"typedDatabaseWithAlias",
         {"participant API@{ \"type\": \"boundary\" } as Public API",
          "actor DB@{ \"type\": \"database\" } as Users"},
         [](const Diagram& d) {
             ASSERT_EQ(d.nodes.size(), 2u);
             EXPECT_EQ(d.nodes[0].shape, NodeShape::boundary);
             EXPECT_EQ(d.nodes[0].label, "Public API");
             EXPECT_EQ(d.nodes[1].shape, NodeShape::cylinder);
             EXPECT_EQ(d.nodes[1].label, "Users");
         }},
        {"externalAliasWins",
         {"participant API@{ \"type\": \"boundary\", \"alias\": \"Internal\" } as External"},
         [](const Diagram& d) { EXPECT_EQ(d.nodes.at(0).label, "External"); }},
        {"createStartsAtTheMessage",
         {"A->>B: hi", "create participant C", "A->>C: make", "create actor D as Dora", "C->>D: hi"},
         [](const Diagram& d) {
             ASSERT_TRUE(d.creations);
             // The index is that of the message after the `create` line: `hi` is 0, so C starts at
             // 1 and D at 2.
             EXPECT_EQ(*d.creations, (std::vector<SequenceCreation>{{"C", 1}, {"D", 2}}));
             EXPECT_EQ(d.nodes.at(3).shape, NodeShape::actor);
         }},
        {"boxesHoldTheirParticipants",
         {"box Purple Alice & John", "participant A", "participant J", "end", "box Another Group",
          "participant B", "end", "box rgb(33,66,99)", "actor C", "end", "box transparent Aqua",
          "participant D", "end"},
         [](const Diagram& d) {
             ASSERT_TRUE(d.boxes);
             ASSERT_EQ(d.boxes->size(), 4u);
             // The text after `box` may start with a colour. `Purple` is one, so the rest is the
             // label; `Another` is not, so the whole text is. `transparent` is taken off as a
             // colour but stored as none, which leaves `Aqua` as the label although it names a
             // colour too.
             EXPECT_EQ((*d.boxes)[0], (SequenceBox{"Alice & John", "Purple", {"A", "J"}}));
             EXPECT_EQ((*d.boxes)[1], (SequenceBox{"Another Group", std::nullopt, {"B"}}));
             EXPECT_EQ((*d.boxes)[2], (SequenceBox{std::nullopt, "rgb(33,66,99)", {"C"}}));
             EXPECT_EQ((*d.boxes)[3], (SequenceBox{"Aqua", std::nullopt, {"D"}}));
         }},
        {"nestedHighlights",
         {"rect rgb(191, 223, 255)", "note right of A: n", "A->>+B: one", "rect rgba(0, 0, 255, .1)",
          "A->>B: two", "end", "B-->>-A: three", "end", "A->>B: after"},
         [](const Diagram& d) {
             ASSERT_TRUE(d.highlights);
             ASSERT_EQ(d.highlights->size(), 2u);
             // The outer rect holds messages 0 to 2 and ends at 3; the inner one holds message 1
             // and ends at 2. Unlike fragments, the outer one is listed first.
             EXPECT_EQ((*d.highlights)[0], (SequenceHighlight{"rgb(191, 223, 255)", 0, 3, 0, 1, 0}));
             EXPECT_EQ((*d.highlights)[1], (SequenceHighlight{"rgba(0, 0, 255, .1)", 1, 2, 1, 1, 1}));
             // A rect is recorded as a highlight and must not appear as a fragment as well.
             EXPECT_TRUE(d.frames.empty());
         }},
        {"criticalWithOptions",
         {"critical connect", "A-->B: go", "option timeout", "A-->A: log", "option rejected", "A-->A: log",
          "end"},
         [](const Diagram& d) {
             ASSERT_EQ(d.frames.size(), 1u);
             EXPECT_EQ(d.frames[0].kind, SequenceFrameKind::critical);
             // The opening line gives the first section and each `option` adds one, so two options
             // make three.
             ASSERT_EQ(d.frames[0].sections.size(), 3u);
             EXPECT_EQ(d.frames[0].sections[2].label, "rejected");
         }},
        {"parOverIsAPar",
         {"par_over both", "A->>B: x", "and", "A->>C: y", "end"},
         [](const Diagram& d) {
             ASSERT_EQ(d.frames.size(), 1u);
             // `par_over` has no kind of its own: it maps to par and is divided by `and` in the
             // same way.
             EXPECT_EQ(d.frames[0].kind, SequenceFrameKind::par);
             EXPECT_EQ(d.frames[0].sections.size(), 2u);
         }},
        {"breakFrame",
         {"break when it fails", "A-->B: fail", "end"},
         [](const Diagram& d) { EXPECT_EQ(d.frames.at(0).kind, SequenceFrameKind::brk); }},
        {"activationShorthands",
         {"A->>+B: one", "A->>+B: two", "B-->>-A: back", "B-->>-A: back"},
         [](const Diagram& d) {
             ASSERT_TRUE(d.activations);
             EXPECT_EQ(*d.activations, (std::vector<SequenceActivation>{{"B", 0, 3, 0}, {"B", 1, 2, 1}}));
         }},
        {"autonumberStartAndStep",
         {"autonumber 10 5", "A->>B", "B->>A"},
         [](const Diagram& d) {
             EXPECT_EQ(d.edges.at(0).number, 10);
             EXPECT_EQ(d.edges.at(1).number, 15);
         }},
        {"noteOverTwoWithBreak",
         {"Alice->John: Hello John,<br/>how are you?", "Note over Alice,John: A typical<br>interaction"},
         [](const Diagram& d) {
             EXPECT_EQ(d.edges.at(0).label, "Hello John,\nhow are you?");
             EXPECT_EQ(d.notes.at(0).nodeIDs, (std::vector<std::string>{"Alice", "John"}));
             EXPECT_EQ(d.notes.at(0).text, "A typical\ninteraction");
         }},
        {"menuLinksTheHead",
         {"participant A", "participant B", "link A: Wiki @ https://wiki.example.com/a",
          "links B: {\"Wiki\": \"http://wiki.example.com/b\"}"},
         [](const Diagram& d) {
             // Both spellings fill the same field: `link` takes the address after `@`, `links` the
             // value inside a JSON object.
             EXPECT_EQ(d.nodes.at(0).link, "https://wiki.example.com/a");
             EXPECT_EQ(d.nodes.at(1).link, "http://wiki.example.com/b");
         }},
        {"centralConnections",
         {"Alice->>()John: Hello", "John()->>()Alice: Great!"},
         [](const Diagram& d) {
             ASSERT_EQ(d.edges.size(), 2u);
             // `()` is removed on either side of the arrow. If it stayed, `John()` would join as a
             // participant separate from John.
             EXPECT_EQ(d.edges[1].from, "John");
             EXPECT_EQ(d.edges[1].to, "Alice");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [d, reports] = readSeq(c.body);
        // The streamed text is evaluated only when the check fails, and then the list has an
        // entry, so front() is valid.
        EXPECT_TRUE(reports.empty()) << reports.front().message;
        c.check(d);
        Json j = d;
        // Done for each row, so a field that the parser fills but the JSON conversion loses is
        // noticed here.
        EXPECT_EQ(j.get<Diagram>(), d);
    }
}

TEST(SequenceParser, EveryLineItCannotDrawIsReported) {
    const struct {
        const char* name;
        // A keyword has to match as a whole word, so `loops forever` does not open a loop. `links`
        // insists on JSON: `{Wiki: ...}` is unread, whereas participant properties may go without
        // quotes.
        const char* line;
        // `unread` marks a line whose form is not understood, `notDrawn` one that was understood
        // but is not shown as asked. A participant of type `cloud` is the second kind: it joins as
        // a plain participant and the type is reported.
        LineReportKind kind;
        const char* says; // a part of the report's message
    } cases[] = {
        {"wrongArrow", "A=>>B: x", LineReportKind::unread, "`->>`"},
        {"messageToNobody", "A->>: x", LineReportKind::unread, "a participant on each side"},
        {"messageFromNobody", "->>B: x", LineReportKind::unread, "a participant on each side"},
        {"unknownKeyword", "loops forever", LineReportKind::unread, "a statement"},
        {"noteWithoutColon", "Note left of A", LineReportKind::unread, "`Note right of Alice: text`"},
        {"noteOverNobody", "Note over : x", LineReportKind::unread, "`Note right of Alice: text`"},
        {"strayEnd", "end", LineReportKind::unread, "`end` after an open"},
        {"strayElse", "else maybe", LineReportKind::unread, "inside an open alt"},
        {"emptyParticipant", "participant", LineReportKind::unread, "a participant name"},
        {"createWhat", "create thing C", LineReportKind::unread, "`create participant NAME`"},
        {"destroyNobody", "destroy", LineReportKind::unread, "a participant to destroy"},
        {"deactivateIdle", "deactivate A", LineReportKind::unread, "`deactivate` of a participant"},
        {"rectWithoutColour", "rect", LineReportKind::unread, "a colour"},
        {"unknownType", "participant X@{ \"type\": \"cloud\" }", LineReportKind::notDrawn, "`cloud`"},
        {"linkNotWeb", "link A: Mail @ mailto:a@example.com", LineReportKind::notDrawn, "first http(s)"},
        {"linksBeyondTheFirst",
         "links A: {\"Wiki\": \"https://wiki.example.com/a\", \"Repo\": \"https://repo.example.com/a\"}",
         LineReportKind::notDrawn, "`links` is read"},
        {"linksNotJson", "links A: {Wiki: https://wiki.example.com/a}", LineReportKind::unread, "JSON"},
        {"propertiesMenu", "properties A: {\"class\": \"internal\"}", LineReportKind::notDrawn,
         "participant menus"},
        {"linkWithoutUrl", "link A: Wiki", LineReportKind::unread, "LABEL @ URL"},
        {"decimalNumbering", "autonumber 1.5 0.25", LineReportKind::notDrawn, "whole numbers"},
        {"emptyTitle", "title", LineReportKind::unread, "a title text"},
        {"createdSender", "create participant C", LineReportKind::notDrawn, "drawn from the top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line stands after a message, so only its own report is expected.
        auto [d, reports] = readSeq({"A->>B: first", c.line});
        // Exactly one report, so a line must not be reported twice. In the `createdSender` row no
        // message follows `create`, so there is no message at which C could start.
        ASSERT_EQ(reports.size(), 1u);
        // Lines are counted from zero with the header included: the header is 0, the message
        // `first` is 1 and the line under test is 2.
        EXPECT_EQ(reports[0].line, 2u);
        EXPECT_EQ(reports[0].kind, c.kind);
        EXPECT_NE(reports[0].message.find(c.says), std::string::npos) << reports[0].message;
    }
}

TEST(SequenceParser, StatementsThatDrawNothingOfTheirOwnAreRead) {
    // `accDescr {` opens a block that runs to the `}`, so `about` is taken as its text and not
    // reported as an unknown statement. `deactivate B` passes without a report because `activate
    // B` stands before it; on an idle participant it would be reported.
    auto [d, reports] = readSeq({"%% comment", "", "title: Flow", "accTitle: t", "accDescr {", "about", "}",
                                 "autonumber", "participant A", "A->>B: go", "activate B", "deactivate B",
                                 "autonumber off", "destroy B", "B-xA: gone"});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(d.edges.size(), 2u);
    // The colon after `title` is not part of the text.
    EXPECT_EQ(d.title, "Flow");
}

} // namespace
} // namespace tarlo
