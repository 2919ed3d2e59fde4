/*
 * Reads the lines of a sequence diagram one after another and gathers them into a Diagram. A line
 * is told apart by its first word, and one that matches no keyword is tried as a message. The
 * number of messages read so far serves as the clock: notes, fragments, highlights, bars,
 * creations and destructions store it to say where they stand. Lines must therefore arrive in
 * order, with finish last, as it closes what is still open, makes the checks that need the whole
 * diagram and moves the gathered lists out. Lines that can't be read are reported, and reading
 * goes on.
 */
#include "engine/parse/SequenceParser.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <utility>

namespace tarlo {
namespace {

// «wrap:» and «nowrap:» before a message's or note's text say how to break it, and are no part
// of it: a long text wraps either way, so nothing else comes of them.
std::string withoutWrapPrefix(std::string text) {
    // Neither prefix begins with the other, so their order does not matter. One prefix at most is
    // removed: «wrap:nowrap: x» leaves «nowrap: x».
    for (std::string_view prefix : {"wrap:", "nowrap:"})
        if (startsWith(lowercased(text), prefix)) return trim(std::string_view(text).substr(prefix.size()));
    return text;
}

// How one arrow token is drawn: head is the receiver's end of the line, tail the sender's end.
struct ArrowStyle {
    std::string_view token;
    EdgeLine line;
    ArrowKind head;
    ArrowKind tail;
};

// Longest tokens first only for readability: the earliest-token search already prefers the
// longer token at an equal start. A half head written before the line («/|-», «//-») stands at
// the sender's end.
constexpr std::array<ArrowStyle, 26> kSequenceArrows{{
    {"<<-->>", EdgeLine::dashed, ArrowKind::filled, ArrowKind::filled},
    {"<<->>", EdgeLine::solid, ArrowKind::filled, ArrowKind::filled},
    {"-->>", EdgeLine::dashed, ArrowKind::filled, ArrowKind::none},
    {"->>", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
    {"--x", EdgeLine::dashed, ArrowKind::cross, ArrowKind::none},
    {"-x", EdgeLine::solid, ArrowKind::cross, ArrowKind::none},
    {"--)", EdgeLine::dashed, ArrowKind::async, ArrowKind::none},
    {"-)", EdgeLine::solid, ArrowKind::async, ArrowKind::none},
    {"--|\\", EdgeLine::dashed, ArrowKind::halfTop, ArrowKind::none},
    {"-|\\", EdgeLine::solid, ArrowKind::halfTop, ArrowKind::none},
    {"--|/", EdgeLine::dashed, ArrowKind::halfBottom, ArrowKind::none},
    {"-|/", EdgeLine::solid, ArrowKind::halfBottom, ArrowKind::none},
    {"/|--", EdgeLine::dashed, ArrowKind::none, ArrowKind::halfTop},
    {"/|-", EdgeLine::solid, ArrowKind::none, ArrowKind::halfTop},
    {"\\|--", EdgeLine::dashed, ArrowKind::none, ArrowKind::halfBottom},
    {"\\|-", EdgeLine::solid, ArrowKind::none, ArrowKind::halfBottom},
    {"--\\\\", EdgeLine::dashed, ArrowKind::stickTop, ArrowKind::none},
    {"-\\\\", EdgeLine::solid, ArrowKind::stickTop, ArrowKind::none},
    {"--//", EdgeLine::dashed, ArrowKind::stickBottom, ArrowKind::none},
    {"-//", EdgeLine::solid, ArrowKind::stickBottom, ArrowKind::none},
    {"//--", EdgeLine::dashed, ArrowKind::none, ArrowKind::stickTop},
    {"//-", EdgeLine::solid, ArrowKind::none, ArrowKind::stickTop},
    {"\\\\--", EdgeLine::dashed, ArrowKind::none, ArrowKind::stickBottom},
    {"\\\\-", EdgeLine::solid, ArrowKind::none, ArrowKind::stickBottom},
    {"-->", EdgeLine::dashed, ArrowKind::none, ArrowKind::none},
    {"->", EdgeLine::solid, ArrowKind::none, ArrowKind::none},
}};

// The tokens alone, at the same positions as in kSequenceArrows, so that the token index a match
// returns can be used to look up the style. Built from that table at compile time, so a new arrow
// is added in one place.
constexpr std::array<std::string_view, kSequenceArrows.size()> kArrowTokens = [] {
    std::array<std::string_view, kSequenceArrows.size()> t{};
    for (size_t i = 0; i < kSequenceArrows.size(); ++i) t[i] = kSequenceArrows[i].token;
    return t;
}();

// A participant's kind in the «id@{ "type": "..." }» form; nothing for a kind Tarlo has no symbol for.
std::optional<NodeShape> shapeOfType(std::string_view type) {
    // The value may arrive in its quotes and in any letter case, so both are evened out before
    // comparing.
    std::string t = lowercased(unquote(type));
    if (t == "participant") return NodeShape::participant;
    if (t == "actor") return NodeShape::actor;
    if (t == "database") return NodeShape::cylinder;
    if (t == "boundary") return NodeShape::boundary;
    if (t == "control") return NodeShape::control;
    if (t == "entity") return NodeShape::entityGlyph;
    if (t == "collections") return NodeShape::collections;
    if (t == "queue") return NodeShape::queue;
    return std::nullopt;
}

// Whole decimal number, or nothing (also when out of range).
std::optional<int64_t> wholeNumber(std::string_view text) {
    // The whole text has to be used up: «10» and «-5» are numbers, while «10x», «+5» and an empty
    // text give nothing.
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The text after the first space, trimmed; absent when empty.
std::optional<std::string> textAfterFirstSpace(std::string_view t) {
    // Gives a fragment line its label: «alt is well» yields «is well», a bare «else» yields
    // nothing.
    size_t space = t.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string rest = trim(t.substr(space + 1));
    if (rest.empty()) return std::nullopt;
    return rest;
}

// Activation marks ("+B", "-A") are dropped from message ends; the caller reads them first.
std::string stripActivation(std::string_view side) {
    // Marks are cut from both ends but kept inside a name, so «+web-app» becomes «web-app». A side
    // made of marks alone becomes empty, which the caller reports as a missing participant.
    std::string s = trim(side);
    size_t begin = s.find_first_not_of("+-");
    if (begin == std::string::npos) return {};
    size_t end = s.find_last_not_of("+-");
    return trim(std::string_view(s).substr(begin, end - begin + 1));
}

// The named colours of CSS, which a box may begin with.
constexpr std::string_view kColourNames[] = {
    "aliceblue",
    "antiquewhite",
    "aqua",
    "aquamarine",
    "azure",
    "beige",
    "bisque",
    "black",
    "blanchedalmond",
    "blue",
    "blueviolet",
    "brown",
    "burlywood",
    "cadetblue",
    "chartreuse",
    "chocolate",
    "coral",
    "cornflowerblue",
    "cornsilk",
    "crimson",
    "cyan",
    "darkblue",
    "darkcyan",
    "darkgoldenrod",
    "darkgray",
    "darkgreen",
    "darkgrey",
    "darkkhaki",
    "darkmagenta",
    "darkolivegreen",
    "darkorange",
    "darkorchid",
    "darkred",
    "darksalmon",
    "darkseagreen",
    "darkslateblue",
    "darkslategray",
    "darkslategrey",
    "darkturquoise",
    "darkviolet",
    "deeppink",
    "deepskyblue",
    "dimgray",
    "dimgrey",
    "dodgerblue",
    "firebrick",
    "floralwhite",
    "forestgreen",
    "fuchsia",
    "gainsboro",
    "ghostwhite",
    "gold",
    "goldenrod",
    "gray",
    "green",
    "greenyellow",
    "grey",
    "honeydew",
    "hotpink",
    "indianred",
    "indigo",
    "ivory",
    "khaki",
    "lavender",
    "lavenderblush",
    "lawngreen",
    "lemonchiffon",
    "lightblue",
    "lightcoral",
    "lightcyan",
    "lightgoldenrodyellow",
    "lightgray",
    "lightgreen",
    "lightgrey",
    "lightpink",
    "lightsalmon",
    "lightseagreen",
    "lightskyblue",
    "lightslategray",
    "lightslategrey",
    "lightsteelblue",
    "lightyellow",
    "lime",
    "limegreen",
    "linen",
    "magenta",
    "maroon",
    "mediumaquamarine",
    "mediumblue",
    "mediumorchid",
    "mediumpurple",
    "mediumseagreen",
    "mediumslateblue",
    "mediumspringgreen",
    "mediumturquoise",
    "mediumvioletred",
    "midnightblue",
    "mintcream",
    "mistyrose",
    "moccasin",
    "navajowhite",
    "navy",
    "oldlace",
    "olive",
    "olivedrab",
    "orange",
    "orangered",
    "orchid",
    "palegoldenrod",
    "palegreen",
    "paleturquoise",
    "palevioletred",
    "papayawhip",
    "peachpuff",
    "peru",
    "pink",
    "plum",
    "powderblue",
    "purple",
    "rebeccapurple",
    "red",
    "rosybrown",
    "royalblue",
    "saddlebrown",
    "salmon",
    "sandybrown",
    "seagreen",
    "seashell",
    "sienna",
    "silver",
    "skyblue",
    "slateblue",
    "slategray",
    "slategrey",
    "snow",
    "springgreen",
    "steelblue",
    "tan",
    "teal",
    "thistle",
    "tomato",
    "turquoise",
    "violet",
    "wheat",
    "white",
    "whitesmoke",
    "yellow",
    "yellowgreen",
    "transparent",
};

// A colour at the start of a box or rect line («rgb(1, 2, 3)», «#aabbcc», «Aqua»), with the
// text after it; nothing when the text starts with no colour. «transparent» is a colour with no
// paint, so it gives an empty colour.
std::optional<std::pair<std::string, std::string>> leadingColour(std::string_view text) {
    // The lower-cased copy serves for comparing; the returned pieces are cut from the text itself
    // and keep its letter case.
    std::string lower = lowercased(text);
    size_t end = 0;
    if (startsWith(lower, "rgb(") || startsWith(lower, "rgba(") || startsWith(lower, "hsl(") ||
        startsWith(lower, "hsla(")) {
        // A functional colour may hold spaces, so it runs to its closing parenthesis rather than
        // to the first space. Without that parenthesis there is no colour.
        end = text.find(')');
        if (end == std::string_view::npos) return std::nullopt;
        ++end;
    } else {
        // With no space in the text the search gives npos, which the minimum turns into the full
        // length. The whole word has to be a colour: «Aquatic» is not taken for «aqua».
        end = std::min(text.find(' '), text.size());
        std::string_view word = std::string_view(lower).substr(0, end);
        // Any number of hex digits from one up is accepted after the «#»; a lone «#» is not a
        // colour.
        bool hex = word.size() > 1 && word[0] == '#' &&
                   word.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
        if (!hex && std::ranges::find(kColourNames, word) == std::end(kColourNames)) return std::nullopt;
    }
    std::string colour = trim(text.substr(0, end));
    // The pair is still returned with an empty colour, so callers can tell «transparent» from no
    // colour at all. That also frees a colour word for use as a title: «transparent Aqua» gives no
    // paint and the text «Aqua».
    if (lowercased(colour) == "transparent") colour.clear();
    return std::pair{colour, trim(text.substr(end))};
}

// Reported when a failed line looks like an attempt at an arrow; the statement text below is for
// the rest. The message method chooses between them.
constexpr std::string_view kExpectMessage =
    "a message arrow: `->>`, `-->>`, `->`, `-->`, `-x`, `--x`, `-)`, `--)`, `<<->>`, `<<-->>` or a half "
    "arrow such as `-|\\` or `-//`, as in `Alice->>Bob: Hello`";
constexpr std::string_view kExpectStatement =
    "a message such as `Alice->>Bob: Hello` or a statement: participant, actor, note, loop, alt, opt, par, "
    "critical, break, rect, box, activate, deactivate, create, destroy, autonumber, link, links or title";

// A fragment whose «end» has not been read. It starts with one section and gains another at each
// «else», «and» or «option»; depth counts the fragments open around it, so the outermost has 0.
struct FrameBuilder {
    SequenceFrameKind kind;
    std::vector<SequenceFrame::Section> sections;
    int64_t depth;
};

// What an open «rect» or «box» block gathers until its «end».
struct OpenBlock {
    // A plain block is a «rect» or «box» that was refused. It draws nothing but still takes a
    // place on the stack, so its «end» does not close the block around it.
    enum Kind { fragment, highlight, box, plain } kind;
    size_t index = 0; // into the highlights or boxes
};

// Holds the state of one diagram while its lines are read. Entries refer to one another by
// position in the vectors, not by pointer, because the vectors grow as reading goes on; nothing is
// removed from the node, edge or bar lists, so those positions stay valid until finish.
class SequenceReader {
  public:
    explicit SequenceReader(LineReports* reports) : reports_(reports) {}

    void read(size_t line, std::string_view raw) {
        // Kept for the reports made while this line is handled, so the methods below need not pass
        // it along.
        line_ = line;
        // A stray carriage return (a CRLF file cut at line feeds only) must not become part of a
        // name or keep "end" from closing a fragment, so the trim drops line breaks as well.
        std::string t = trimWithLineBreaks(raw);
        // Asked before any keyword is looked at, so a line it claims reaches none of the
        // statements below. It is a member because it lives across lines.
        if (skipped_.skips(t)) return;
        // The keyword is lower-cased apart from the rest: lower-casing may change a text's length
        // (invalid bytes become replacement characters), so lengths of one never cut the other.
        const std::string_view head = std::string_view(t).substr(0, t.find(' '));
        const std::string lowered = lowercased(head);
        // A prefix test, so the header is also recognised with something attached to the word.
        if (startsWith(lowered, "sequencediagram")) return;
        const std::string_view word = lowered;
        std::string rest = trim(std::string_view(t).substr(head.size()));
        if (word == "create") {
            create(rest);
        } else if (word == "title" || word == "title:") {
            if (rest.empty()) return unread("a title text, as in `title Checkout`");
            title_ = rest;
        } else if (word == "participant" || word == "actor") {
            declaration(rest, word == "actor" ? NodeShape::actor : NodeShape::participant, false);
        } else if (word == "note") {
            note(rest);
        } else if (auto kind = SequenceParser::frameKind(word == "par_over" ? "par" : word)) {
            // The whole line is passed on, since the section label is taken from what follows its
            // first space.
            open(*kind, t);
            // A fragment goes on both stacks: open_ holds its sections, blocks_ its place among
            // the rects and boxes. The two must grow and shrink together, or an «end» would close
            // the wrong block.
            blocks_.push_back({OpenBlock::fragment});
        } else if (word == "rect") {
            highlight(rest);
        } else if (word == "box") {
            box(rest);
        } else if (word == "else" || word == "and" || word == "option") {
            // The divider goes to the innermost open fragment whatever its kind, and an open rect
            // in between does not matter because rects are not in open_.
            if (open_.empty())
                unread("`" + std::string(word) + "` inside an open alt, par or critical block");
            else
                open_.back().sections.push_back(section(t));
        } else if (word == "end") {
            end();
        } else if (word == "activate" || word == "deactivate") {
            activation(word == "activate", rest);
        } else if (word == "destroy") {
            // The next message destroys the participant: its lifeline ends at that row.
            if (rest.empty()) return unread("a participant to destroy, as in `destroy Alice`");
            // Declared before the next line moves the name away. The stored order is the index of
            // the message still to come: after three messages it is 3, the fourth message.
            declare(rest, NodeShape::participant, std::nullopt);
            destructions_.push_back({std::move(rest), messageCount()});
        } else if (word == "autonumber") {
            autonumber(rest);
        } else if (word == "link" || word == "links" || word == "properties" || word == "details") {
            menu(word, rest);
        } else {
            message(t);
        }
    }

    // To be called once, after the last line, since it moves the gathered lists into the result.
    // Fragments left without an «end» are closed here, innermost first, as if they ended after the
    // last line.
    Diagram finish(const std::vector<std::string>& lines) {
        while (!open_.empty()) close();
        for (const OpenBlock& b : blocks_)
            if (b.kind == OpenBlock::highlight) closeHighlight(b.index);
        // Bars still open run to the last message; without messages there is no row to draw on.
        for (auto& [id, stack] : active_)
            for (size_t i : stack)
                activations_[i].endOrder = std::max(activations_[i].startOrder, messageCount() - 1);
        // Only a message's receiver is made by it; the head of any other stays at the top.
        for (const auto& [c, line] : creations_)
            if (c.order >= messageCount() || edges_[static_cast<size_t>(c.order)].to != c.nodeID ||
                edges_[static_cast<size_t>(c.order)].from == c.nodeID)
                reportNotDrawn(reports_, line,
                               "`create` is read; `" + c.nodeID +
                                   "` is drawn from the top, as the next message is not sent to it");
        // Checked only now because a participant may first appear after the line that activates
        // it.
        for (const auto& [line, id] : unknownActive_)
            if (!index_.contains(id))
                reportUnread(reports_, line,
                             "a participant of the diagram; `" + id + "` is in no message or note");
        // Worked out before edges_ is moved below, since messageCount reads the size of that
        // vector.
        bool drawable = messageCount() > 0 && !activations_.empty();
        Diagram d = Diagram::blank(DiagramKind::sequence, joinLines(lines));
        d.title = std::move(title_);
        d.nodes = std::move(nodes_);
        d.edges = std::move(edges_);
        d.notes = std::move(notes_);
        d.frames = std::move(frames_);
        if (drawable) d.activations = std::move(activations_);
        if (!destructions_.empty()) d.destructions = std::move(destructions_);
        // The optional lists stay absent rather than empty when nothing was gathered. The line
        // kept with each creation served the report above and is dropped here.
        if (!creations_.empty()) {
            d.creations.emplace();
            for (auto& [c, line] : creations_) d.creations->push_back(std::move(c));
        }
        if (!highlights_.empty()) d.highlights = std::move(highlights_);
        if (!boxes_.empty()) d.boxes = std::move(boxes_);
        return d;
    }

  private:
    // Reports the current line together with what was expected in its place. It returns nothing,
    // which lets void methods leave with «return unread(...)».
    void unread(std::string expected) const { reportUnread(reports_, line_, std::move(expected)); }
    // Also the index the next message will get, which is how it is mostly used here. Signed, so
    // that subtracting one with no messages gives -1 and not a huge number.
    int64_t messageCount() const { return static_cast<int64_t>(edges_.size()); }
    int64_t noteCount() const { return static_cast<int64_t>(notes_.size()); }

    // Notes written so far that stand before the next message, so a fragment line after them
    // knows they come first; absent when there are none.
    std::optional<int64_t> notesHere() const {
        // Walks back from the newest note while notes carry the current message count. With two
        // messages read and notes of orders 1, 2 and 2, it stops at the 1 and counts 2.
        auto later = std::find_if(notes_.rbegin(), notes_.rend(),
                                  [&](const Note& n) { return n.order != messageCount(); });
        auto count = static_cast<int64_t>(later - notes_.rbegin());
        return count > 0 ? std::optional<int64_t>(count) : std::nullopt;
    }

    // «create participant C» or «create actor D as Dora»: declared where the next message makes it.
    void create(std::string_view rest) {
        // The trailing space in both tests makes sure a name can follow, and guarantees that the
        // search for a space further down finds one.
        std::string k = lowercased(rest);
        bool actor = startsWith(k, "actor ");
        if (!actor && !startsWith(k, "participant "))
            return unread("`create participant NAME` or `create actor NAME`");
        declaration(trim(rest.substr(rest.find(' ') + 1)), actor ? NodeShape::actor : NodeShape::participant,
                    true);
    }

    // «ID», «ID as LABEL» or «ID@{ "type": "database", "alias": "Orders" } as LABEL».
    void declaration(std::string_view rest, NodeShape shape, bool created) {
        // The «@{» form is tried first, because the text inside its braces could itself contain «
        // as ».
        std::string id;
        std::optional<std::string> label;
        if (auto at = topLevelRange("@{", rest)) {
            size_t close = rest.find('}', at->end);
            // Without a closing brace the body runs to the end of the line, and no «as» label is
            // looked for after it.
            std::string_view body =
                rest.substr(at->end, close == std::string::npos ? close : close - at->end);
            for (const auto& [key, value] : propertyList(body)) {
                if (key == "type") {
                    if (auto typed = shapeOfType(value))
                        shape = *typed;
                    else
                        reportNotDrawn(reports_, line_,
                                       "participant type `" + std::string(unquote(value)) +
                                           "` has no symbol in Tarlo (boundary, control, entity, database, "
                                           "collections, queue, actor); it is drawn as a participant box");
                }
                // Only provisional: a label after the braces replaces it. «DB@{ "type":
                // "database", "alias": "Orders" } as Stock» gives the id DB, a cylinder and the
                // label Stock.
                if (key == "alias" && !unquote(value).empty()) label = cleanLabel(value);
            }
            std::string after = close == std::string::npos ? std::string() : trim(rest.substr(close + 1));
            if (startsWith(after, "as ")) label = cleanLabel(trim(std::string_view(after).substr(3)));
            id = trim(rest.substr(0, at->start));
        } else if (size_t as = rest.find(" as "); as != std::string::npos) {
            // Split at the first « as », so «A as B as C» has the id A and the label «B as C».
            id = trim(rest.substr(0, as));
            label = cleanLabel(trim(rest.substr(as + 4)));
        } else {
            // A quoted name keeps its quotes as its id, which messages must write as well, but shows
            // without them.
            id = std::string(rest);
            std::string shown = cleanLabel(rest);
            if (shown != id) label = std::move(shown);
        }
        if (id.empty()) return unread("a participant name, as in `participant Alice` or `actor A as Alice`");
        if (created) {
            // This has to come before declare, which enters the id in index_ and would make each
            // created participant look as if it were already there.
            if (index_.contains(id))
                unread("`create` before the participant's first message; `" + id + "` is already there");
            else
                creations_.push_back({{id, messageCount()}, line_});
        }
        // Done even when «create» was refused, so the participant and its label are kept and only
        // the creation is dropped.
        declare(id, shape, label);
        // Adds the participant to the open box, if there is one, once even when declared twice.
        // This happens for declarations only; a participant first named by a message or note
        // inside a box does not join it.
        for (size_t b = blocks_.size(); b-- > 0;)
            if (blocks_[b].kind == OpenBlock::box) {
                std::vector<std::string>& members = boxes_[blocks_[b].index].nodeIDs;
                if (std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
                break;
            }
    }

    // «autonumber», «autonumber START», «autonumber START STEP» or «autonumber off».
    void autonumber(std::string_view args) {
        // At most two numbers are taken. «autonumber 10 5» numbers the following messages 10, 15,
        // 20; a third number or any other word is reported, and numbering still starts with what
        // was read.
        std::vector<int64_t> numbers;
        bool unreadable = false;
        for (std::string_view piece : split(args, ' ')) {
            std::string word = lowercased(trim(piece));
            if (word.empty()) continue;
            // Accepted only ahead of any number; in «autonumber 5 off» the word is reported as
            // unreadable and numbering starts at 5. Turning off leaves next and step as they are.
            if (word == "off" && numbers.empty()) {
                numbering_.on = false;
                return;
            }
            auto n = wholeNumber(word);
            if (n && numbers.size() < 2)
                numbers.push_back(*n);
            else
                unreadable = true;
        }
        if (unreadable)
            reportNotDrawn(reports_, line_,
                           "`autonumber` is read with whole numbers only (`autonumber START STEP`); the "
                           "rest is left out");
        numbering_.on = true;
        // Values not given keep their former state: a bare «autonumber» goes on from the waiting
        // count, and a start alone keeps the last step.
        if (!numbers.empty()) numbering_.next = numbers[0];
        if (numbers.size() > 1) numbering_.step = numbers[1];
    }

    // Written after a message, so the bar starts or ends at that message's row.
    void activation(bool on, const std::string& id) {
        if (id.empty())
            return unread(on ? "a participant, as in `activate Alice`"
                             : "a participant, as in `deactivate Alice`");
        // Not an error yet: the bar is recorded anyway, and finish reports the id if it never
        // turns up.
        if (!index_.contains(id)) unknownActive_.emplace_back(line_, id);
        // The index of the last message read, so after three messages the row is 2. Before the
        // first message it is held at 0.
        int64_t row = std::max<int64_t>(0, messageCount() - 1);
        if (on)
            activate(id, row);
        else if (!deactivate(id, row))
            unread("`deactivate` of a participant that is active; `" + id + "` is not");
    }

    // The end is set to the start row for now and moved by deactivate or finish. The last field is
    // the number of bars already open for this participant, taken before the new one joins the
    // stack, so a first bar has 0 and one nested in it has 1.
    void activate(const std::string& id, int64_t row) {
        std::vector<size_t>& stack = active_[id];
        activations_.push_back({id, row, row, static_cast<int64_t>(stack.size())});
        stack.push_back(activations_.size() - 1);
    }

    // Ends the participant's most recently opened bar, and does not let it end above its start.
    // False means no bar was open; the callers turn that into a report.
    bool deactivate(const std::string& id, int64_t row) {
        auto it = active_.find(id);
        if (it == active_.end() || it->second.empty()) return false;
        SequenceActivation& a = activations_[it->second.back()];
        a.endOrder = std::max(a.startOrder, row);
        it->second.pop_back();
        return true;
    }

    // «link A: Label @ https://...» and «links A: {"Label": "https://...", ...}»: the participant's
    // first http(s) address links its head; «properties A: {...}», «details A: ...» and any other
    // address are read, not drawn.
    void menu(std::string_view word, std::string_view rest) {
        size_t colon = rest.find(':');
        std::string id = trim(rest.substr(0, colon));
        if (colon == std::string_view::npos || id.empty() || trim(rest.substr(colon + 1)).empty())
            return unread("`" + std::string(word) +
                          " PARTICIPANT: ...`, as in `link Alice: Wiki @ https://wiki.example.com`");
        std::vector<std::string> addresses;
        if (word == "link") {
            // Searched from the colon on, so an «@» in the participant's name is not mistaken for
            // the separator.
            const size_t at = rest.find('@', colon);
            if (at == std::string_view::npos)
                return unread(
                    "`link PARTICIPANT: LABEL @ URL`, as in `link Alice: Wiki @ https://wiki.example.com`");
            addresses.push_back(trim(rest.substr(at + 1)));
        } else if (word == "links") {
            // A syntax error is swallowed here because the check below reports broken JSON, JSON
            // that is not an object and an empty object in the same way.
            Json entries;
            try {
                entries = readJson(rest.substr(colon + 1));
            } catch (const JsonError&) {}
            if (!entries.is_object() || entries.empty())
                return unread("labels and addresses in JSON, as in "
                              "`links Alice: {\"Wiki\": \"https://wiki.example.com\"}`");
            // A value that is not a string still takes a place, as an empty text, so the count
            // compared at the end covers all entries.
            for (const Json& address : entries)
                addresses.push_back(address.is_string() ? address.get<std::string>() : std::string());
        }
        // The participant has to exist before its node is looked up on the next line. The
        // reference into nodes_ holds because nothing is declared after it in this method.
        declare(id, NodeShape::participant, std::nullopt);
        std::optional<std::string>& link = nodes_[index_.at(id)].link;
        // Ends as 0 or 1, since a link once set is not replaced, not even by a later line. With
        // three addresses, one is drawn and the rest lead to the report.
        size_t drawn = 0;
        for (const std::string& address : addresses)
            if (!link && isWebAddress(address)) {
                link = address;
                ++drawn;
            }
        // The list is empty only for «properties» and «details»; the other two have added an entry
        // or returned by now.
        if (addresses.empty())
            reportNotDrawn(reports_, line_,
                           "`" + std::string(word) + "` is read; Tarlo does not draw participant menus");
        else if (drawn < addresses.size())
            reportNotDrawn(
                reports_, line_,
                "`" + std::string(word) +
                    "` is read; Tarlo links a participant's head to its first http(s) address only");
    }

    void message(std::string_view t) {
        // The arrow is looked for before the first colon only, so an arrow within the message text
        // is left alone.
        size_t colon = t.find(':');
        std::string_view head = t.substr(0, colon);
        auto match = firstMatch(kArrowTokens, head);
        if (!match) {
            // Picks the more helpful report. A hyphen counts as a sign of an arrow only when the
            // line has a colon too, since plain words may contain hyphens.
            bool arrowLike = head.find_first_of("<>=~") != std::string_view::npos ||
                             (colon != std::string_view::npos && head.find('-') != std::string_view::npos);
            return unread(std::string(arrowLike ? kExpectMessage : kExpectStatement));
        }
        // «A->>()B» and «A()->>B» join the arrow at a central point; the parentheses name no one.
        std::string_view fromSide = head.substr(0, match->range.start);
        while (!fromSide.empty() && (fromSide.back() == ' ' || fromSide.back() == '\t'))
            fromSide.remove_suffix(1);
        // Trailing blanks were removed first so that «A ()->>B» is recognised as well. The
        // parentheses go before the activation marks are stripped, as those are looked for at the
        // very ends.
        if (fromSide.ends_with("()")) fromSide.remove_suffix(2);
        std::string from = stripActivation(fromSide);
        // toSide keeps its leading «+» or «-», which is read again once the message is stored;
        // only the name made from it loses the mark.
        std::string toSide = trim(head.substr(match->range.end));
        if (startsWith(toSide, "()")) toSide = trim(std::string_view(toSide).substr(2));
        std::string to = stripActivation(toSide);
        if (from.empty() || to.empty())
            return unread("a participant on each side of the arrow, as in `Alice->>Bob: Hello`");
        const ArrowStyle& style = kSequenceArrows[match->tokenIndex];

        // The order is the message's coming index in edges_. finish relies on the two being equal
        // when it looks up the message after a «create».
        Edge e = Edge::make(from, to, messageCount());
        if (colon != std::string_view::npos)
            e.label = cleanLabel(withoutWrapPrefix(trim(t.substr(colon + 1))));
        e.line = style.line;
        e.arrow = style.head;
        e.tailArrow = style.tail;
        if (numbering_.on) {
            // The message takes the current number and the count then moves on, so the last number
            // before an overflow is still used.
            e.number = numbering_.next;
            // A count that would overflow stops numbering rather than wrap.
            if (__builtin_add_overflow(numbering_.next, numbering_.step, &numbering_.next))
                numbering_.on = false;
        }
        // Sender before receiver, so new participants enter nodes_ in reading order. No label is
        // passed, which leaves an alias given earlier untouched.
        declare(from, NodeShape::participant, std::nullopt);
        declare(to, NodeShape::participant, std::nullopt);
        // Taken before the message is added, so it is this message's own index and not the next
        // one's.
        int64_t row = messageCount();
        edges_.push_back(std::move(e));
        // «A->>+B» activates the receiver at this message; «B-->>-A» ends the sender's bar here.
        if (startsWith(toSide, "+"))
            activate(to, row);
        else if (startsWith(toSide, "-") && !deactivate(from, row))
            unread("`-` after the arrow ends an active bar of the sender; `" + from + "` has none");
    }

    void note(std::string_view rest) {
        std::string lower = lowercased(rest);
        // Stays «over» with nothing dropped when no placement is written, so «note Alice: hi»
        // reads as a note over Alice.
        NotePlacement placement = NotePlacement::over;
        size_t drop = 0;
        if (startsWith(lower, "over ")) {
            drop = 5;
        } else if (startsWith(lower, "left of ")) {
            placement = NotePlacement::leftOf;
            drop = 8;
        } else if (startsWith(lower, "right of ")) {
            placement = NotePlacement::rightOf;
            drop = 9;
        }
        std::string_view body = rest.substr(std::min(drop, rest.size()));
        size_t colon = body.find(':');
        Note n;
        // Names are gathered only when there is a colon. A line without one thus leaves the list
        // empty and returns below, before colon + 1 is used to cut the text.
        if (colon != std::string_view::npos)
            for (std::string_view piece : split(body.substr(0, colon), ',')) {
                std::string id = trim(piece);
                if (!id.empty()) n.nodeIDs.push_back(std::move(id));
            }
        if (n.nodeIDs.empty())
            return unread("a note such as `Note right of Alice: text` or `Note over Alice,Bob: text`");
        n.id = makeUUID();
        n.text = cleanLabel(withoutWrapPrefix(trim(body.substr(colon + 1))));
        n.placement = placement;
        // The index of the message the note stands before; after two messages it is 2. notesHere
        // compares against this value.
        n.order = messageCount();
        // Copied because the note is moved into notes_ before its participants are declared.
        std::vector<std::string> ids = n.nodeIDs;
        notes_.push_back(std::move(n));
        for (const auto& id : ids) declare(id, NodeShape::participant, std::nullopt);
    }

    // Records where a section begins, for the opening line and for dividers alike: the index of
    // the next message and how many notes already wait in front of it.
    SequenceFrame::Section section(std::string_view t) const {
        SequenceFrame::Section s;
        s.label = textAfterFirstSpace(t);
        s.startEdge = messageCount();
        s.notesBefore = notesHere();
        return s;
    }

    void open(SequenceFrameKind kind, std::string_view t) {
        open_.push_back({kind, {section(t)}, static_cast<int64_t>(open_.size())});
    }

    // Needs an open fragment, which the callers check. endEdge is one past the last message
    // inside: a loop opened after two messages and holding three has startEdge 2 and endEdge 5.
    // Fragments are stored as they close, so inner ones precede the outer one in frames_.
    void close() {
        FrameBuilder b = std::move(open_.back());
        open_.pop_back();
        SequenceFrame f;
        f.id = makeUUID();
        f.kind = b.kind;
        f.sections = std::move(b.sections);
        f.endEdge = messageCount();
        f.notesBeforeEnd = notesHere();
        f.depth = b.depth;
        frames_.push_back(std::move(f));
    }

    // «rect rgb(191, 223, 255)» ... «end»: a coloured background behind what it holds.
    void highlight(std::string_view rest) {
        auto colour = leadingColour(rest);
        // Unlike a box, a rect has no title, so text after the colour is refused along with a
        // missing colour.
        if (!colour || !colour->second.empty()) {
            unread("a colour, as in `rect rgb(191, 223, 255)` or `rect rgba(0, 0, 255, 0.1)`");
            blocks_.push_back({OpenBlock::plain});
            return;
        }
        SequenceHighlight h;
        if (!colour->first.empty()) h.color = colour->first;
        h.startEdge = messageCount();
        h.firstNote = noteCount();
        // Takes the number of highlights open around this one, then counts itself; closeHighlight
        // takes it off again.
        h.depth = openHighlights_++;
        // The size before the push is the slot the highlight is about to fill, so this line must
        // stay ahead of the next.
        blocks_.push_back({OpenBlock::highlight, highlights_.size()});
        highlights_.push_back(std::move(h));
    }

    // Start and end are counts taken at the opening and closing lines, so messages and notes from
    // the start up to but not including the end lie inside.
    void closeHighlight(size_t i) {
        highlights_[i].endEdge = messageCount();
        highlights_[i].endNote = noteCount();
        --openHighlights_;
    }

    // «box Aqua Group Description», «box rgb(33,66,99)», «box transparent Aqua», «box Title».
    void box(std::string_view rest) {
        bool nested = std::any_of(blocks_.begin(), blocks_.end(),
                                  [](const OpenBlock& b) { return b.kind == OpenBlock::box; });
        // With nesting refused, one box at most is open at a time, which declaration relies on
        // when it looks for the box to add a participant to.
        if (nested || !open_.empty()) {
            unread(nested ? "`end` of the open box before another box"
                          : "a box outside loop, alt and other blocks");
            blocks_.push_back({OpenBlock::plain});
            return;
        }
        SequenceBox b;
        // The whole text is the title unless it starts with a colour: «Aqua Group» gives the
        // colour Aqua and the title Group, «Title» gives a title and no colour.
        std::string title(rest);
        if (auto colour = leadingColour(rest)) {
            if (!colour->first.empty()) b.color = colour->first;
            title = colour->second;
        }
        if (!title.empty()) b.label = cleanLabel(title);
        blocks_.push_back({OpenBlock::box, boxes_.size()});
        boxes_.push_back(std::move(b));
    }

    // Closes the innermost block whatever its kind. Boxes and plain blocks need no more than
    // leaving the stack, since a box gathers its members as they are declared.
    void end() {
        if (blocks_.empty())
            return unread("`end` after an open loop, alt, opt, par, critical, break, rect or box");
        OpenBlock b = blocks_.back();
        blocks_.pop_back();
        if (b.kind == OpenBlock::fragment && !open_.empty()) close();
        if (b.kind == OpenBlock::highlight) closeHighlight(b.index);
    }

    // A participant keeps the shape and place of its first appearance; the last alias wins.
    void declare(const std::string& id, NodeShape shape, const std::optional<std::string>& label) {
        // Offers the next free position as the index, which is kept only if the id is new. The
        // node must then be added at once, so that index_ and nodes_ stay in step.
        auto [it, inserted] = index_.try_emplace(id, nodes_.size());
        if (inserted) {
            nodes_.push_back(Node::make(id, label, shape));
        } else if (label) {
            nodes_[it->second].label = *label;
        }
    }

    LineReports* reports_;
    size_t line_ = 0;
    chartlines::SkippedLines skipped_;
    std::optional<std::string> title_;
    std::vector<Node> nodes_;
    // From a participant's id to its position in nodes_.
    std::unordered_map<std::string, size_t> index_;
    std::vector<Edge> edges_;
    std::vector<Note> notes_;
    // Fragments only, innermost last; rects and boxes are found through blocks_.
    std::vector<FrameBuilder> open_;
    std::vector<OpenBlock> blocks_; // open blocks, innermost last
    std::vector<SequenceFrame> frames_;
    struct Numbering {
        bool on = false; // turned off, the count waits for numbering to resume
        int64_t next = 1;
        int64_t step = 1;
    };
    Numbering numbering_;
    // In the order the bars were started; active_ refers to them by position.
    std::vector<SequenceActivation> activations_;
    std::vector<SequenceDestruction> destructions_;
    std::vector<std::pair<SequenceCreation, size_t>> creations_; // with the line of each
    std::vector<SequenceHighlight> highlights_;
    // Highlights open at present, used as the depth of the next one.
    int64_t openHighlights_ = 0;
    std::vector<SequenceBox> boxes_;
    std::vector<std::pair<size_t, std::string>> unknownActive_;   // (de)activated before it appears
    std::unordered_map<std::string, std::vector<size_t>> active_; // open bars per participant, innermost last
};

} // namespace

// Compares exactly, so the keyword must already be in lower case. «par_over» is not known here;
// the reader turns it into «par» before asking.
std::optional<SequenceFrameKind> SequenceParser::frameKind(std::string_view keyword) {
    if (keyword == "loop") return SequenceFrameKind::loop;
    if (keyword == "alt") return SequenceFrameKind::alt;
    if (keyword == "opt") return SequenceFrameKind::opt;
    if (keyword == "par") return SequenceFrameKind::par;
    if (keyword == "critical") return SequenceFrameKind::critical;
    if (keyword == "break") return SequenceFrameKind::brk;
    return std::nullopt;
}

// Sorts a keyword by its part in block structure without keeping any state. As in frameKind, the
// keyword must be in lower case.
SequenceParser::BlockRole SequenceParser::blockRole(std::string_view keyword) {
    if (frameKind(keyword)) return BlockRole::fragment;
    if (keyword == "rect" || keyword == "box") return BlockRole::plain;
    if (keyword == "else" || keyword == "and" || keyword == "option") return BlockRole::divider;
    if (keyword == "end") return BlockRole::end;
    return BlockRole::none;
}

// Lines are numbered from 0 in reports. A fresh reader is made for each call, so nothing carries
// over from one diagram to the next.
Diagram SequenceParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    SequenceReader reader(reports);
    for (size_t i = 0; i < lines.size(); ++i) reader.read(i, lines[i]);
    return reader.finish(lines);
}

} // namespace tarlo
