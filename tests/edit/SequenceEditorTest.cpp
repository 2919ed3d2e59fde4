/*
 * Checks how sequence-diagram source is edited by dragging and typing. The text side classifies
 * lines and pairs each fragment with its "end"; the layout side turns a pointer position into a
 * drop target; the move functions then apply such a target to the body lines. Both sides refer to
 * messages and notes by index, so one test compares the classifier's counts with those of the real
 * parser and layout. An empty optional stands for an edit that is refused, as opposed to one that
 * returns the lines unchanged.
 */
#include <gtest/gtest.h>

#include "engine/edit/SequenceEditor.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/SequenceParser.h"

namespace tarlo {
namespace {

using namespace SequenceEditor;
using Result = std::optional<Lines>;

TEST(SequenceEditor, Classifier) {
    struct Case {
        const char* line;
        LineClass kind;
    };
    // The order of the checks matters: a note, a comment or text before a colon may contain an
    // arrow without being a message. An arrow needs a name on both sides. Keywords must be whole
    // words followed by a space or the end of the line, so "looping", "rectangle" and a tab after
    // "loop" do not count.
    const Case cases[] = {
        {"A->>B: hi", LineClass::message},
        {"A-->>+B: hi", LineClass::message},
        {"B-)A", LineClass::message},
        {"A<<->>B", LineClass::message},
        {"A-xB", LineClass::message},
        {"A->>: x", LineClass::other},
        {"->>B", LineClass::other},
        {"x: A->B", LineClass::other},
        {"A-B", LineClass::other},
        {"note over A: A->>B", LineClass::note},
        {"Note left of A: x", LineClass::note},
        {"loop every minute", LineClass::fragmentOpen},
        {"looping", LineClass::other},
        {"loop\tx", LineClass::other},
        {"rect rgb(0,0,0)", LineClass::blockOpen},
        {"box Aqua Group", LineClass::blockOpen},
        {"rectangle", LineClass::other},
        {"else", LineClass::fragmentDivider},
        {"  end", LineClass::fragmentEnd},
        {"participant A", LineClass::other},
        {"%% A->>B", LineClass::other},
        {"activate A", LineClass::other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify(c.line).kind, c.kind) << c.line;
    // Compares the frame kind as well, which the loop above leaves out.
    EXPECT_EQ(classify("break x"), (LineKind{LineClass::fragmentOpen, SequenceFrameKind::brk}));
}

TEST(SequenceEditor, FragmentSpans) {
    // Spans are listed in the order in which they close, so the inner alt precedes the loop. Each
    // gives its opening line, its "end" line, the divider lines and the depth: the alt runs from 2
    // to 6 with a divider at 4, one level down.
    Lines lines = {"loop a", "A->>B: 1", "alt b", "B->>A: 2", "else", "B->>A: 3", "end", "end"};
    EXPECT_EQ(fragmentSpans(lines), (std::vector<FragmentSpan>{{SequenceFrameKind::alt, 2, 6, {4}, 1},
                                                               {SequenceFrameKind::loop, 0, 7, {}, 0}}));
    // A block without messages is dropped; an "end" with nothing open is passed over.
    EXPECT_EQ(fragmentSpans({"end", "opt x", "note over A: n", "end", "loop y", "A->>B: m", "end"}),
              (std::vector<FragmentSpan>{{SequenceFrameKind::loop, 4, 6, {}, 0}}));
    // A rect's or box's "end" closes it, so the loop around it keeps its own "end".
    EXPECT_EQ(fragmentSpans({"loop a", "rect rgb(1,2,3)", "A->>B: 1", "end", "B->>A: 2", "end"}),
              (std::vector<FragmentSpan>{{SequenceFrameKind::loop, 0, 5, {}, 0}}));
    // A rect takes an "end" but adds no depth: the alt is at depth 1 because of the opt alone. The
    // opt has its message only inside the alt, and that is enough to keep it.
    EXPECT_EQ(fragmentSpans({"box Aqua", "participant A", "end", "opt o", "rect rgb(0,0,0)", "alt x",
                             "A->>B: 1", "end", "end", "end"}),
              (std::vector<FragmentSpan>{{SequenceFrameKind::alt, 5, 7, {}, 1},
                                         {SequenceFrameKind::opt, 3, 9, {}, 0}}));
}

// The classifier agrees with the parser and layout: one laid-out edge per message line, one
// note per note line.
TEST(SequenceEditor, ClassifierAgreesWithTheLayout) {
    const Lines bodies[] = {
        {"sequenceDiagram", "participant A as Alice", "A->>B: hi", "note over A: A->>B", "loop every minute",
         "B-->>+A: x", "A-xB", "end", "rect rgb(0,0,0)", "A-)B: y", "end", "Note left of A: z",
         "A->>B: x: y"},
        {"sequenceDiagram", "  actor Bob", "  Bob->>Bob: self", "  alt ok", "  Bob-->>A: 1", "  else",
         "  A->>Bob: 2", "  end", "  autonumber", "  A<<->>Bob: both"},
    };
    HeuristicTextMeasurer measurer;
    for (const Lines& body : bodies) {
        LaidOutDiagram laid = DiagramLayout::layout(SequenceParser::parse(body), LayoutConfig{}, measurer);
        EXPECT_EQ(laid.edges.size(), messageLines(body).size()) << body[1];
        EXPECT_EQ(laid.notes.size(), noteLines(body).size()) << body[1];
    }
}

// Builds a bare layout with a horizontal message at each y and a note, 20 high, at each given top.
// It has no source text, so a test of fragments has to set rawSource itself.
LaidOutDiagram rows(std::vector<double> ys, std::vector<double> noteTops = {}) {
    LaidOutDiagram d;
    d.kind = DiagramKind::sequence;
    for (double y : ys) {
        LaidOutEdge e;
        e.path = {{0, y}, {100, y}};
        d.edges.push_back(e);
    }
    for (double y : noteTops) {
        LaidOutNote n;
        n.frame = {{0, y}, {50, 20}};
        d.notes.push_back(n);
    }
    return d;
}

TEST(SequenceEditor, DropTargets) {
    LaidOutDiagram three = rows({100, 160, 220});
    // The target counts the messages without the dragged one. With message 1 lifted out, 100 and
    // 220 remain: y 230 is after both, target 2, and y 130 is between them, target 1. Message 3
    // does not exist.
    EXPECT_EQ(messageDropTarget(three, 1, {0, 230}), MessageDropTarget{2});
    EXPECT_EQ(messageDropTarget(three, 1, {0, 130}), MessageDropTarget{1});
    EXPECT_EQ(messageDropTarget(three, 3, {0, 130}), std::nullopt);
    EXPECT_EQ(nearestSlot({100, 160, 220}, 160), 1); // halfway: the upper slot
    // A note top as near as the best slot loses to it.
    EXPECT_EQ(messageDropTarget(rows({100, 160}, {140}), 0, {0, 135}), MessageDropTarget{0});

    LaidOutDiagram fragment = rows({100, 160, 220, 280, 340, 400});
    fragment.rawSource =
        "sequenceDiagram\nA->>B: 0\nA->>B: 1\nloop x\nA->>B: 2\nA->>B: 3\nA->>B: 4\nend\nA->>B: 5";
    EXPECT_EQ(fragmentDropTarget(fragment, 3, {0, 250}), FragmentDropTarget{1}); // its own slots are skipped
    EXPECT_EQ(fragmentDropTarget(fragment, 3, {0, 350}), FragmentDropTarget{5});
    EXPECT_EQ(fragmentDropTarget(fragment, 3, {0, 200}), FragmentDropTarget{1});
    EXPECT_EQ(fragmentDropTarget(fragment, 1, {0, 200}), std::nullopt);

    // An empty target means the end of the diagram, unlike nullopt, which means there is nothing
    // to drop. Here the dragged note is the only row, so nothing is left to go before.
    EXPECT_EQ(noteDropTarget(rows({}, {50}), 0, {0, 0}), NoteDropTarget{});
    EXPECT_EQ(noteDropTarget(rows({100, 160}, {50, 130}), 0, {0, 120}),
              (NoteDropTarget{SequenceRow{SequenceRow::Kind::note, 1}}));
    EXPECT_EQ(noteDropTarget(rows({100, 160}, {50}), 0, {0, 500}), NoteDropTarget{});
    EXPECT_EQ(noteDropTarget(rows({100}, {50}), 1, {0, 0}), std::nullopt);

    // Heads are centred on x 100, 300 and 500. Without the dragged "100", x 420 lies between the
    // other two, index 1, and x 620 after both, index 2.
    LaidOutDiagram people;
    for (double x : {100.0, 300.0, 500.0}) {
        Lifeline l;
        l.id = std::to_string(static_cast<int>(x));
        l.headFrame = {{x - 30, 0}, {60, 30}};
        people.lifelines.push_back(l);
    }
    EXPECT_EQ(participantDropIndex(people, "100", {420, 0}), 1);
    EXPECT_EQ(participantDropIndex(people, "100", {620, 0}), 2);
    EXPECT_EQ(participantDropIndex(people, "nobody", {620, 0}), std::nullopt);
}

TEST(SequenceEditor, Moves) {
    const Lines body = {"sequenceDiagram", "A->>B: one", "loop again", "A->>B: two", "end"};
    // With "one" taken out, "two" is message 0. The line goes directly before it and so ends up
    // inside the loop.
    EXPECT_EQ(moveMessage(0, 0, body),
              (Lines{"sequenceDiagram", "loop again", "A->>B: one", "A->>B: two", "end"}));
    EXPECT_EQ(moveMessage(1, 0, body),
              (Lines{"sequenceDiagram", "A->>B: two", "A->>B: one", "loop again", "end"}));
    // An index past the end is brought down to the last place. That is right after "two", before
    // the "end", so again within the loop.
    EXPECT_EQ(moveMessage(0, 9, body),
              (Lines{"sequenceDiagram", "loop again", "A->>B: two", "A->>B: one", "end"}));
    EXPECT_EQ(moveMessage(2, 0, body), std::nullopt);
    // The sole message has nowhere else to go, which gives the same lines and not a refusal.
    EXPECT_EQ(moveMessage(0, 0, Lines{"sequenceDiagram", "A->>B: only"}),
              (Lines{"sequenceDiagram", "A->>B: only"}));

    // The block is named by its opening line, 2 here, and moves whole with its "end".
    EXPECT_EQ(moveFragment(2, 0, body),
              (Lines{"sequenceDiagram", "loop again", "A->>B: two", "end", "A->>B: one"}));
    EXPECT_EQ(moveFragment(2, 2, body),
              (Lines{"sequenceDiagram", "A->>B: one", "loop again", "A->>B: two", "end"}));
    // A block dropped on its own first line stays put, while a line inside the block is no valid
    // place for it.
    EXPECT_EQ(moveFragmentToLine(2, 2, body), body);
    EXPECT_EQ(moveFragmentToLine(2, 3, body), std::nullopt);
    // A rect inside the block moves with it, its "end" included.
    const Lines highlighted = {"sequenceDiagram", "A->>B: 0", "loop x", "rect rgb(1,1,1)",
                               "A->>B: 1",        "end",      "end"};
    EXPECT_EQ(moveFragment(2, 0, highlighted),
              (Lines{"sequenceDiagram", "loop x", "rect rgb(1,1,1)", "A->>B: 1", "end", "end", "A->>B: 0"}));

    const Lines notes = {"sequenceDiagram", "note over A: n0", "A->>B: m0", "note over B: n1"};
    // A note cannot be placed before itself; no row at all sends it to the end.
    EXPECT_EQ(moveNote(0, SequenceRow{SequenceRow::Kind::note, 0}, notes), std::nullopt);
    EXPECT_EQ(moveNote(0, std::nullopt, notes),
              (Lines{"sequenceDiagram", "A->>B: m0", "note over B: n1", "note over A: n0"}));
    EXPECT_EQ(moveNote(1, SequenceRow{SequenceRow::Kind::message, 0}, notes),
              (Lines{"sequenceDiagram", "note over A: n0", "note over B: n1", "A->>B: m0"}));
    EXPECT_EQ(moveNote(1, SequenceRow{SequenceRow::Kind::message, 5}, notes), std::nullopt);
}

TEST(SequenceEditor, Participants) {
    struct Case {
        const char* name;
        Lines lines;
        std::string id;
        int64_t index;
        std::vector<std::string> order;
        Result expected;
    };
    const Lines implicit = {"sequenceDiagram", "A->>B: hi", "B->>C: ho"};
    // Undeclared participants appear in the order they are first used, so a move has to add
    // declarations. Moving A to index 2 needs B and C declared before it, but moving B to index 0
    // needs only B, as A then follows from its message. Existing declarations are rewritten as one
    // block, without the comment and blank line between them; a message among them makes the move
    // fail.
    const Case cases[] = {
        {"declares those before the moved one",
         implicit,
         "A",
         2,
         {"A", "B", "C"},
         Lines{"sequenceDiagram", "  participant B", "  participant C", "  participant A", "A->>B: hi",
               "B->>C: ho"}},
        {"moved first",
         {"sequenceDiagram", "A->>B: hi"},
         "B",
         0,
         {"A", "B"},
         Lines{"sequenceDiagram", "  participant B", "A->>B: hi"}},
        {"unchanged order", implicit, "A", 0, {"A", "B", "C"}, implicit},
        {"not in the order", implicit, "X", 0, {"A", "B", "C"}, std::nullopt},
        {"rewrites the block",
         {"sequenceDiagram", "participant A", "%% x", "", "participant B", "A->>B: hi"},
         "B",
         0,
         {"A", "B"},
         Lines{"sequenceDiagram", "participant B", "participant A", "A->>B: hi"}},
        {"not a block",
         {"sequenceDiagram", "participant A", "A->>B: hi", "participant B"},
         "B",
         0,
         {"A", "B"},
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moveParticipant(c.id, c.index, c.order, c.lines), c.expected) << c.name;
}

TEST(SequenceEditor, TextEdits) {
    struct Case {
        const char* name;
        std::string line, text;
        std::optional<std::string> expected;
    };
    // The first colon ends the arrow part, so later colons belong to the text being replaced. The
    // new text is trimmed, spaces around the colon are normalised, and the indentation stays.
    // Empty text removes the colon too. A line break would split the message into two lines, so it
    // is refused.
    const Case cases[] = {
        {"replace", "  A ->> B  :  old", "new", "  A ->> B: new"},
        {"remove", "  A ->> B  :  old", "", "  A ->> B"},
        {"add", "A->>B", "hi", "A->>B: hi"},
        {"colon in text", "A->>B: x: y", "z", "A->>B: z"},
        {"same", "A->>B: hi", " hi ", "A->>B: hi"},
        {"line break refused", "A->>B: hi", "a\nb", std::nullopt},
    };
    for (const Case& c : cases) {
        Result expected;
        if (c.expected) expected = Lines{"sequenceDiagram", *c.expected};
        EXPECT_EQ(setMessageText(0, c.text, {"sequenceDiagram", c.line}), expected) << c.name;
    }
    // There is one message, so index 1 does not exist.
    EXPECT_EQ(setMessageText(1, "x", {"sequenceDiagram", "A->>B"}), std::nullopt);

    // A declared participant keeps its id, keyword and indentation, and just the name after "as"
    // changes. A name equal to the id drops the "as" part.
    EXPECT_EQ(renameParticipant("Bob", "Bobby", {}, {"  actor Bob as Robert"}),
              (Lines{"  actor Bob as Bobby"}));
    EXPECT_EQ(renameParticipant("Bob", "Bob", {}, {"  actor Bob as Robert"}), (Lines{"  actor Bob"}));
    EXPECT_EQ(renameParticipant("A", "A", {}, {"Participant A"}), (Lines{"participant A"}));
    // B has no declaration, so one is added. A is declared before it, since otherwise B would come
    // first in the diagram.
    EXPECT_EQ(renameParticipant("B", "Bee", {"A", "B"}, {"sequenceDiagram", "A->>B: hi"}),
              (Lines{"sequenceDiagram", "  participant A", "  participant B as Bee", "A->>B: hi"}));
    // A name with a line break or with nothing but spaces is refused.
    EXPECT_EQ(renameParticipant("B", "x\ny", {"A", "B"}, {"sequenceDiagram", "A->>B: hi"}), std::nullopt);
    EXPECT_EQ(renameParticipant("B", " ", {"A", "B"}, {"sequenceDiagram", "A->>B: hi"}), std::nullopt);
}

} // namespace
} // namespace tarlo
