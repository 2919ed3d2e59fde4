/*
 * Reads direction tokens, maps reversed directions to their forward ones, makes the value a parser
 * starts from, and ties each Diagram member to its JSON key. isReversed and unreversed must name
 * the same two directions: a layout that runs forwards and then mirrors needs both answers to
 * agree.
 */
#include "engine/model/Diagram.h"

#include "engine/text/Text.h"

namespace tarlo {

bool isReversed(Direction d) {
    return d == Direction::bottomToTop || d == Direction::rightToLeft;
}

// The result is never a reversed direction, so a second call changes nothing: RL gives LR, and LR
// stays LR.
Direction unreversed(Direction d) {
    switch (d) {
    case Direction::bottomToTop: return Direction::topToBottom;
    case Direction::rightToLeft: return Direction::leftToRight;
    default: return d;
    }
}

Direction parseDirection(std::string_view token) {
    std::string t = uppercased(trim(token));
    // Only the first two letters count, so " rl " and "RLx" both give right to left. The three
    // prefixes exclude one another, so their order is free; "TB", "TD" and an empty token reach
    // the fallback.
    if (startsWith(t, "BT")) return Direction::bottomToTop;
    if (startsWith(t, "RL")) return Direction::rightToLeft;
    if (startsWith(t, "LR")) return Direction::leftToRight;
    return Direction::topToBottom;
}

Diagram Diagram::blank(DiagramKind kind, std::string rawSource) {
    Diagram d;
    // The id takes part in equality, so two blanks made from the same kind and text still compare
    // unequal.
    d.id = makeUUID();
    d.kind = kind;
    // The text was taken by value, so moving it avoids a second copy. bodyStartLine stays 0, which
    // is no valid 1-based line, until the caller sets it.
    d.rawSource = std::move(rawSource);
    return d;
}

namespace {

// A new Diagram member needs an entry here too: without one it is lost in a JSON round trip, while
// the defaulted equality still compares it.
constexpr auto kDiagram = jsonRecord<Diagram>(
    "Diagram", //
    jsonField("id", &Diagram::id), jsonField("kind", &Diagram::kind), jsonField("title", &Diagram::title),
    jsonField("subtitle", &Diagram::subtitle), jsonField("accTitle", &Diagram::accTitle),
    jsonField("accDescription", &Diagram::accDescription), jsonField("direction", &Diagram::direction),
    jsonField("nodes", &Diagram::nodes), jsonField("edges", &Diagram::edges),
    jsonField("groups", &Diagram::groups), jsonField("notes", &Diagram::notes),
    jsonField("sequenceBands", &Diagram::sequenceBands), jsonField("frames", &Diagram::frames),
    jsonField("activations", &Diagram::activations), jsonField("destructions", &Diagram::destructions),
    jsonField("creations", &Diagram::creations), jsonField("highlights", &Diagram::highlights),
    jsonField("boxes", &Diagram::boxes), jsonField("tasks", &Diagram::tasks),
    jsonField("ganttEpoch", &Diagram::ganttEpoch), jsonField("ganttOptions", &Diagram::ganttOptions),
    jsonField("table", &Diagram::table), jsonField("tableColumnWidths", &Diagram::tableColumnWidths),
    jsonField("tableCellRules", &Diagram::tableCellRules),
    jsonField("tableCellOverrides", &Diagram::tableCellOverrides), jsonField("pie", &Diagram::pie),
    jsonField("chart", &Diagram::chart), jsonField("timeline", &Diagram::timeline),
    jsonField("journey", &Diagram::journey), jsonField("quadrant", &Diagram::quadrant),
    jsonField("gitGraph", &Diagram::gitGraph), jsonField("diff", &Diagram::diff),
    jsonField("treemap", &Diagram::treemap), jsonField("sankey", &Diagram::sankey),
    jsonField("packet", &Diagram::packet), jsonField("kanban", &Diagram::kanban),
    jsonField("radar", &Diagram::radar), jsonField("block", &Diagram::block),
    jsonField("unsupportedKeyword", &Diagram::unsupportedKeyword),
    jsonField("cardPosition", &Diagram::cardPosition), jsonField("rawSource", &Diagram::rawSource),
    jsonField("bodyStartLine", &Diagram::bodyStartLine));

} // namespace

TARLO_JSON_CODING(Diagram, kDiagram)

} // namespace tarlo
