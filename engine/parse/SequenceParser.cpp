#include "engine/parse/SequenceParser.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

#include <array>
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
constexpr std::array<ArrowStyle, 10> kArrows{{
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

constexpr std::array<std::string_view, kArrows.size()> kArrowTokens = [] {
    std::array<std::string_view, kArrows.size()> t{};
    for (size_t i = 0; i < kArrows.size(); ++i) t[i] = kArrows[i].token;
    return t;
}();

// The statements that draw nothing of their own: activation bars, numbering and boxes.
constexpr std::array<std::string_view, 5> kSkipped{"activate", "deactivate", "autonumber", "rect", "box"};

// A stray carriage return (a CRLF file cut at line feeds only) must not become part of a name
// or keep "end" from closing a fragment, so the line trim drops line breaks as well.
std::string trimLine(std::string_view line) {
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

// Activation marks ("+B", "-A") are dropped from message ends.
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
        std::string t = trimLine(raw);
        if (t.empty() || startsWith(t, "%%")) return;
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
            if (auto kind = SequenceParser::frameKind(word)) {
                open(*kind, t);
                blocks_.push_back(true);
            } else if (word == "rect" || word == "box") {
                // Their "end" closes them, not the fragment around them.
                blocks_.push_back(false);
            } else if (word == "else" || word == "and" || word == "option") {
                if (!open_.empty()) open_.back().sections.push_back(section(t));
            } else if (word == "end") {
                if (blocks_.empty()) return;
                if (blocks_.back() && !open_.empty()) close();
                blocks_.pop_back();
            } else if (!isSkipped(k)) {
                message(t);
            }
        }
    }

    Diagram finish(const std::vector<std::string>& lines) {
        while (!open_.empty()) close();
        Diagram d = Diagram::blank(DiagramKind::sequence, joinLines(lines));
        d.title = std::move(title_);
        d.nodes = std::move(nodes_);
        d.edges = std::move(edges_);
        d.notes = std::move(notes_);
        d.frames = std::move(frames_);
        return d;
    }

  private:
    static bool isSkipped(std::string_view k) {
        for (std::string_view s : kSkipped) {
            if (k == s || (startsWith(k, s) && k.size() > s.size() && k[s.size()] == ' ')) return true;
        }
        return false;
    }

    int64_t messageCount() const { return static_cast<int64_t>(edges_.size()); }

    void declaration(std::string_view t, NodeShape shape) {
        std::string rest = trim(t.substr(t.find(' ') + 1));
        size_t as = rest.find(" as ");
        if (as == std::string::npos) {
            declare(rest, shape, std::nullopt);
        } else {
            declare(trim(std::string_view(rest).substr(0, as)), shape,
                    trim(std::string_view(rest).substr(as + 4)));
        }
    }

    void message(std::string_view t) {
        size_t colon = t.find(':');
        std::string_view head = t.substr(0, colon);
        auto match = firstMatch(kArrowTokens, head);
        if (!match) return;
        std::string from = stripActivation(head.substr(0, match->range.start));
        std::string to = stripActivation(head.substr(match->range.end));
        if (from.empty() || to.empty()) return;
        const ArrowStyle& style = kArrows[match->tokenIndex];

        Edge e = Edge::make(from, to, messageCount());
        if (colon != std::string_view::npos) e.label = cleanLabel(trim(t.substr(colon + 1)));
        e.line = style.line;
        e.arrow = style.head;
        e.tailArrow = style.tail;
        declare(from, NodeShape::participant, std::nullopt);
        declare(to, NodeShape::participant, std::nullopt);
        edges_.push_back(std::move(e));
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
        n.text = trim(body.substr(colon + 1));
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

Diagram SequenceParser::parse(const std::vector<std::string>& lines) {
    SequenceReader reader;
    for (const auto& line : lines) reader.read(line);
    return reader.finish(lines);
}

} // namespace tarlo
