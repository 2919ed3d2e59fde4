#include "engine/parse/SequenceParser.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <utility>

namespace tarlo {
namespace {

struct ArrowStyle {
    std::string_view token;
    EdgeLine line;
    ArrowKind head;
    ArrowKind tail;
};

// Longest tokens first only for readability: the earliest-token search already prefers the
// longer token at an equal start.
constexpr std::array<ArrowStyle, 10> kSequenceArrows{{
    {"<<-->>", EdgeLine::dashed, ArrowKind::filled, ArrowKind::filled},
    {"<<->>", EdgeLine::solid, ArrowKind::filled, ArrowKind::filled},
    {"-->>", EdgeLine::dashed, ArrowKind::filled, ArrowKind::none},
    {"->>", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
    {"--x", EdgeLine::dashed, ArrowKind::cross, ArrowKind::none},
    {"-x", EdgeLine::solid, ArrowKind::cross, ArrowKind::none},
    {"--)", EdgeLine::dashed, ArrowKind::async, ArrowKind::none},
    {"-)", EdgeLine::solid, ArrowKind::async, ArrowKind::none},
    {"-->", EdgeLine::dashed, ArrowKind::none, ArrowKind::none},
    {"->", EdgeLine::solid, ArrowKind::none, ArrowKind::none},
}};

constexpr std::array<std::string_view, kSequenceArrows.size()> kArrowTokens = [] {
    std::array<std::string_view, kSequenceArrows.size()> t{};
    for (size_t i = 0; i < kSequenceArrows.size(); ++i) t[i] = kSequenceArrows[i].token;
    return t;
}();

// A participant's kind in the «id@{ "type": "..." }» form; kinds without a shape of their own
// are plain participants.
NodeShape shapeOfType(std::string_view type) {
    std::string t = lowercased(unquote(type));
    if (t == "actor") return NodeShape::actor;
    if (t == "database") return NodeShape::cylinder;
    return NodeShape::participant;
}

// Whole decimal number, or nothing (also when out of range).
std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A stray carriage return (a CRLF file cut at line feeds only) must not become part of a name
// or keep "end" from closing a fragment, so the line trim drops line breaks as well.
std::string trimSequenceLine(std::string_view line) {
    return trimWithLineBreaks(line);
}

// The text after the first space, trimmed; absent when empty.
std::optional<std::string> textAfterFirstSpace(std::string_view t) {
    size_t space = t.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string rest = trim(t.substr(space + 1));
    if (rest.empty()) return std::nullopt;
    return rest;
}

// Activation marks ("+B", "-A") are dropped from message ends; the caller reads them first.
std::string stripActivation(std::string_view side) {
    std::string s = trim(side);
    size_t begin = s.find_first_not_of("+-");
    if (begin == std::string::npos) return {};
    size_t end = s.find_last_not_of("+-");
    return trim(std::string_view(s).substr(begin, end - begin + 1));
}

struct FrameBuilder {
    SequenceFrameKind kind;
    std::vector<SequenceFrame::Section> sections;
    int64_t depth;
};

class SequenceReader {
  public:
    void read(std::string_view raw) {
        std::string t = trimSequenceLine(raw);
        if (skipped_.skips(t)) return;
        std::string k = lowercased(t);
        if (startsWith(k, "sequencediagram")) return;
        // «create participant C» declares C where it is made; the drawing has no lifeline start.
        if (startsWith(k, "create ")) {
            t = trim(std::string_view(t).substr(7));
            k = lowercased(t);
        }
        if (startsWith(k, "title ")) {
            title_ = trim(std::string_view(t).substr(6));
        } else if (startsWith(k, "participant ") || startsWith(k, "actor ")) {
            declaration(t, startsWith(k, "actor ") ? NodeShape::actor : NodeShape::participant);
        } else if (startsWith(k, "note ")) {
            note(t);
        } else {
            std::string_view word = std::string_view(k).substr(0, k.find(' '));
            SequenceParser::BlockRole role = SequenceParser::blockRole(word);
            if (role == SequenceParser::BlockRole::fragment) {
                open(*SequenceParser::frameKind(word), t);
                blocks_.push_back(true);
            } else if (role == SequenceParser::BlockRole::plain) {
                blocks_.push_back(false);
            } else if (role == SequenceParser::BlockRole::divider) {
                if (!open_.empty()) open_.back().sections.push_back(section(t));
            } else if (role == SequenceParser::BlockRole::end) {
                if (blocks_.empty()) return;
                if (blocks_.back() && !open_.empty()) close();
                blocks_.pop_back();
            } else if (word == "activate" || word == "deactivate") {
                // Written after a message, so the bar starts or ends at that message's row.
                std::string id = trim(std::string_view(t).substr(word.size()));
                if (id.empty()) return;
                int64_t row = std::max<int64_t>(0, messageCount() - 1);
                if (word == "activate")
                    activate(id, row);
                else
                    deactivate(id, row);
            } else if (word == "destroy") {
                // The next message destroys the participant: its lifeline ends at that row.
                std::string id = trim(std::string_view(t).substr(word.size()));
                if (id.empty()) return;
                declare(id, NodeShape::participant, std::nullopt);
                destructions_.push_back({std::move(id), messageCount()});
            } else if (word == "autonumber") {
                autonumber(std::string_view(k).substr(word.size()));
            } else {
                message(t);
            }
        }
    }

    Diagram finish(const std::vector<std::string>& lines) {
        while (!open_.empty()) close();
        // Bars still open run to the last message; without messages there is no row to draw on.
        for (auto& [id, stack] : active_)
            for (size_t i : stack)
                activations_[i].endOrder = std::max(activations_[i].startOrder, messageCount() - 1);
        bool drawable = messageCount() > 0 && !activations_.empty();
        Diagram d = Diagram::blank(DiagramKind::sequence, joinLines(lines));
        d.title = std::move(title_);
        d.nodes = std::move(nodes_);
        d.edges = std::move(edges_);
        d.notes = std::move(notes_);
        d.frames = std::move(frames_);
        if (drawable) d.activations = std::move(activations_);
        if (!destructions_.empty()) d.destructions = std::move(destructions_);
        return d;
    }

  private:
    chartlines::SkippedLines skipped_;
    int64_t messageCount() const { return static_cast<int64_t>(edges_.size()); }

    // Notes written so far that stand before the next message, so a fragment line after them
    // knows they come first; absent when there are none.
    std::optional<int64_t> notesHere() const {
        auto later = std::find_if(notes_.rbegin(), notes_.rend(),
                                  [&](const Note& n) { return n.order != messageCount(); });
        auto count = static_cast<int64_t>(later - notes_.rbegin());
        return count > 0 ? std::optional<int64_t>(count) : std::nullopt;
    }

    void declaration(std::string_view t, NodeShape shape) {
        std::string rest = trim(t.substr(t.find(' ') + 1));
        std::optional<std::string> label;
        // «id@{ "type": "database", "alias": "Orders" }», optionally followed by «as LABEL».
        if (auto at = topLevelRange("@{", rest)) {
            size_t close = rest.find('}', at->end);
            std::string_view body =
                std::string_view(rest).substr(at->end, close == std::string::npos ? close : close - at->end);
            for (const auto& [key, value] : propertyList(body)) {
                if (key == "type") shape = shapeOfType(value);
                if (key == "alias" && !unquote(value).empty()) label = cleanLabel(value);
            }
            std::string after =
                close == std::string::npos ? std::string() : trim(std::string_view(rest).substr(close + 1));
            if (startsWith(after, "as ")) label = cleanLabel(trim(std::string_view(after).substr(3)));
            declare(trim(std::string_view(rest).substr(0, at->start)), shape, label);
            return;
        }
        size_t as = rest.find(" as ");
        if (as != std::string::npos) {
            declare(trim(std::string_view(rest).substr(0, as)), shape,
                    cleanLabel(trim(std::string_view(rest).substr(as + 4))));
            return;
        }
        // A quoted name keeps its quotes as its id, which messages must write as well, but shows without
        // them.
        std::string shown = cleanLabel(rest);
        declare(rest, shape, shown != rest ? std::optional<std::string>(shown) : std::nullopt);
    }

    // «autonumber», «autonumber START», «autonumber START STEP» or «autonumber off».
    void autonumber(std::string_view args) {
        std::vector<int64_t> numbers;
        for (std::string_view piece : split(args, ' ')) {
            std::string word = trim(piece);
            if (word.empty()) continue;
            if (word == "off") {
                numbering_.on = false;
                return;
            }
            if (auto n = wholeNumber(word)) numbers.push_back(*n);
        }
        numbering_.on = true;
        if (!numbers.empty()) numbering_.next = numbers[0];
        if (numbers.size() > 1) numbering_.step = numbers[1];
    }

    void activate(const std::string& id, int64_t row) {
        std::vector<size_t>& stack = active_[id];
        activations_.push_back({id, row, row, static_cast<int64_t>(stack.size())});
        stack.push_back(activations_.size() - 1);
    }

    void deactivate(const std::string& id, int64_t row) {
        auto it = active_.find(id);
        if (it == active_.end() || it->second.empty()) return;
        SequenceActivation& a = activations_[it->second.back()];
        a.endOrder = std::max(a.startOrder, row);
        it->second.pop_back();
    }

    void message(std::string_view t) {
        size_t colon = t.find(':');
        std::string_view head = t.substr(0, colon);
        auto match = firstMatch(kArrowTokens, head);
        if (!match) return;
        // «A->>()B» and «A()->>B» join the arrow at a central point; the parentheses name no one.
        std::string_view fromSide = head.substr(0, match->range.start);
        while (!fromSide.empty() && (fromSide.back() == ' ' || fromSide.back() == '\t'))
            fromSide.remove_suffix(1);
        if (fromSide.ends_with("()")) fromSide.remove_suffix(2);
        std::string from = stripActivation(fromSide);
        std::string toSide = trim(head.substr(match->range.end));
        if (startsWith(toSide, "()")) toSide = trim(std::string_view(toSide).substr(2));
        std::string to = stripActivation(toSide);
        if (from.empty() || to.empty()) return;
        const ArrowStyle& style = kSequenceArrows[match->tokenIndex];

        Edge e = Edge::make(from, to, messageCount());
        if (colon != std::string_view::npos) e.label = cleanLabel(trim(t.substr(colon + 1)));
        e.line = style.line;
        e.arrow = style.head;
        e.tailArrow = style.tail;
        if (numbering_.on) {
            e.number = numbering_.next;
            // A count that would overflow stops numbering rather than wrap.
            if (__builtin_add_overflow(numbering_.next, numbering_.step, &numbering_.next))
                numbering_.on = false;
        }
        declare(from, NodeShape::participant, std::nullopt);
        declare(to, NodeShape::participant, std::nullopt);
        int64_t row = messageCount();
        edges_.push_back(std::move(e));
        // «A->>+B» activates the receiver at this message; «B-->>-A» ends the sender's bar here.
        if (startsWith(toSide, "+"))
            activate(to, row);
        else if (startsWith(toSide, "-"))
            deactivate(from, row);
    }

    void note(std::string_view t) {
        std::string rest(t.substr(5));
        std::string lower = lowercased(rest);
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
        std::string_view body = std::string_view(rest).substr(drop);
        size_t colon = body.find(':');
        if (colon == std::string_view::npos) return;

        Note n;
        n.id = makeUUID();
        n.text = cleanLabel(trim(body.substr(colon + 1)));
        for (std::string_view piece : split(body.substr(0, colon), ',')) {
            std::string id = trim(piece);
            if (!id.empty()) n.nodeIDs.push_back(std::move(id));
        }
        n.placement = placement;
        n.order = messageCount();
        std::vector<std::string> ids = n.nodeIDs;
        notes_.push_back(std::move(n));
        for (const auto& id : ids) declare(id, NodeShape::participant, std::nullopt);
    }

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

    // A participant keeps the shape and place of its first appearance; the last alias wins.
    void declare(const std::string& id, NodeShape shape, const std::optional<std::string>& label) {
        auto [it, inserted] = index_.try_emplace(id, nodes_.size());
        if (inserted) {
            nodes_.push_back(Node::make(id, label, shape));
        } else if (label) {
            nodes_[it->second].label = *label;
        }
    }

    std::optional<std::string> title_;
    std::vector<Node> nodes_;
    std::unordered_map<std::string, size_t> index_;
    std::vector<Edge> edges_;
    std::vector<Note> notes_;
    std::vector<FrameBuilder> open_;
    std::vector<bool> blocks_; // open blocks, innermost last: true for a fragment, false for rect/box
    std::vector<SequenceFrame> frames_;
    struct Numbering {
        bool on = false; // turned off, the count waits for numbering to resume
        int64_t next = 1;
        int64_t step = 1;
    };
    Numbering numbering_;
    std::vector<SequenceActivation> activations_;
    std::vector<SequenceDestruction> destructions_;
    std::unordered_map<std::string, std::vector<size_t>> active_; // open bars per participant, innermost last
};

} // namespace

std::optional<SequenceFrameKind> SequenceParser::frameKind(std::string_view keyword) {
    if (keyword == "loop") return SequenceFrameKind::loop;
    if (keyword == "alt") return SequenceFrameKind::alt;
    if (keyword == "opt") return SequenceFrameKind::opt;
    if (keyword == "par") return SequenceFrameKind::par;
    if (keyword == "critical") return SequenceFrameKind::critical;
    if (keyword == "break") return SequenceFrameKind::brk;
    return std::nullopt;
}

SequenceParser::BlockRole SequenceParser::blockRole(std::string_view keyword) {
    if (frameKind(keyword)) return BlockRole::fragment;
    if (keyword == "rect" || keyword == "box") return BlockRole::plain;
    if (keyword == "else" || keyword == "and" || keyword == "option") return BlockRole::divider;
    if (keyword == "end") return BlockRole::end;
    return BlockRole::none;
}

Diagram SequenceParser::parse(const std::vector<std::string>& lines, LineReports* /*reports*/) {
    SequenceReader reader;
    for (const auto& line : lines) reader.read(line);
    return reader.finish(lines);
}

} // namespace tarlo
