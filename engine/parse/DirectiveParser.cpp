/*
 * Applies a companion block to a diagram that has already been parsed. Each line is trimmed, blank
 * lines and those starting with "#" or "%%" are passed over, and the rest are matched against a
 * keyword table whose handler gets the text after the keyword. Handlers share one Pass, through
 * which they edit the Diagram directly, so a later line sees what earlier ones changed. desc, hint
 * and payload look their target up by id or label, and a target that is not found leaves the
 * diagram as it was. The free functions at the end read references and hint bodies without
 * touching a diagram.
 */
#include "engine/parse/DirectiveParser.h"

#include <utility>

#include "engine/parse/DirectiveHandlers.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace directives {

namespace {

using Handler = void (*)(Pass&, std::string_view);

// Every keyword ends in a space, so a keyword alone on its line matches nothing.
constexpr std::pair<std::string_view, Handler> handlers[] = {
    {"layout ", &layout},       {"collapse ", &collapse}, {"title ", &title}, {"desc ", &desc},
    {"note ", &note},           {"style ", &style},       {"hint ", &hint},   {"tablewidths ", &tableWidths},
    {"cellstyle ", &cellStyle}, {"pos ", &pos},           {"card ", &card},   {"labelpos ", &labelPos},
    {"side ", &side},           {"payload ", &payload},   {"phase ", &phase}, {"frame ", &frame},
};

// The pointer refers into d.groups, so it must not be kept across anything that adds or removes
// groups. With duplicate ids the first group wins.
Group* findGroup(Diagram& d, std::string_view id) {
    for (Group& group : d.groups)
        if (group.id == id) return &group;
    return nullptr;
}

// Labels are compared exactly, case included. Of several items with the same label only the first
// can be reached.
template <class Item> Item* findLabelled(std::vector<Item>& items, std::string_view label) {
    for (Item& item : items)
        if (item.label == label) return &item;
    return nullptr;
}

// A diagram without timeline data gives nullptr, so callers can try this lookup on any kind of
// diagram; findStep and findPoint work the same way.
TimelinePeriod* findPeriod(Diagram& d, std::string_view label) {
    return d.timeline ? findLabelled(d.timeline->periods, label) : nullptr;
}

JourneyStep* findStep(Diagram& d, std::string_view label) {
    return d.journey ? findLabelled(d.journey->steps, label) : nullptr;
}

QuadrantPoint* findPoint(Diagram& d, std::string_view label) {
    return d.quadrant ? findLabelled(d.quadrant->points, label) : nullptr;
}

// Direction counts: "a->b" does not find an edge from b to a. Of parallel edges between the same
// two nodes, the first one is returned.
Edge* findEdge(Diagram& d, std::string_view from, std::string_view to) {
    for (Edge& edge : d.edges)
        if (edge.from == from && edge.to == to) return &edge;
    return nullptr;
}

} // namespace

Node* findNode(Diagram& d, std::string_view id) {
    for (Node& node : d.nodes)
        if (node.id == id) return &node;
    return nullptr;
}

// The count is in graphemes, while the cut is made at the byte size of that prefix, so a
// multi-byte character is never split.
std::string dropPrefix(std::string_view text, size_t characters) {
    return std::string(text.substr(graphemePrefix(text, characters).size()));
}

// Compares in place instead of searching a lowered copy, so the result is a byte offset into the
// text as given. An empty needle matches at from, as long as from is not past the end.
size_t findIgnoringCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.size() > text.size()) return std::string_view::npos;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

std::optional<SequenceFrameKind> frameKind(std::string_view word) {
    return fromRawValue<SequenceFrameKind>(lowercased(word));
}

// A frame without sections and one whose first section has no label both give an empty string, so
// neither can match a non-empty label in frameIndex.
std::string firstSectionLabel(const SequenceFrame& frame) {
    if (frame.sections.empty() || !frame.sections.front().label) return {};
    return lowercased(*frame.sections.front().label);
}

// The value means different things by kind: a diff takes "split" or "unified" and ignores other
// words, while for other kinds the result of parseDirection is stored directly.
void layout(Pass& p, std::string_view value) {
    std::string v = trim(value);
    if (p.diagram.kind != DiagramKind::diff) {
        p.diagram.direction = parseDirection(v);
        return;
    }
    if (!p.diagram.diff) return;
    std::string lower = lowercased(v);
    if (lower == "split") p.diagram.diff->split = true;
    if (lower == "unified") p.diagram.diff->split = false;
}

// Zero, negative and unreadable numbers keep the current setting.
void collapse(Pass& p, std::string_view value) {
    if (p.diagram.kind != DiagramKind::diff || !p.diagram.diff) return;
    auto n = parseInt64(trim(value));
    if (n && *n >= 1) p.diagram.diff->collapseContext = *n;
}

void title(Pass& p, std::string_view value) {
    std::string t = trim(value);
    if (!t.empty()) p.diagram.title = std::move(t);
}

// Any colon makes this a targeted caption: "desc Step: details" looks for something called "Step"
// and never becomes the subtitle. Groups are tried before nodes, so a group wins over a node with
// the same id.
void desc(Pass& p, std::string_view value) {
    Diagram& d = p.diagram;
    size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        std::string t = trim(value);
        if (!t.empty()) d.subtitle = std::move(t);
        return;
    }
    std::string target = trim(value.substr(0, colon));
    std::string caption = trim(value.substr(colon + 1));
    if (caption.empty()) return;
    if (Group* group = findGroup(d, target))
        group->caption = caption;
    else if (Node* node = findNode(d, target))
        node->caption = caption;
    else if (TimelinePeriod* period = findPeriod(d, target))
        period->caption = caption;
    else if (JourneyStep* step = findStep(d, target))
        step->caption = caption;
}

// For "left of A,B: Check" the prefix of 8 characters is dropped, leaving ids A and B and the text
// "Check". Without a placement word nothing is dropped and the note is placed over its ids.
void note(Pass& p, std::string_view value) {
    std::string lower = lowercased(value);
    NotePlacement placement = NotePlacement::over;
    std::string_view word = "over";
    size_t drop = 0;
    if (startsWith(lower, "over ")) {
        drop = 5;
    } else if (startsWith(lower, "left of ")) {
        placement = NotePlacement::leftOf, word = "leftOf", drop = 8;
    } else if (startsWith(lower, "right of ")) {
        placement = NotePlacement::rightOf, word = "rightOf", drop = 9;
    }
    std::string rest = dropPrefix(value, drop);
    size_t colon = rest.find(':');
    if (colon == std::string::npos) return;

    std::vector<std::string> ids;
    for (std::string_view piece : split(std::string_view(rest).substr(0, colon), ','))
        if (std::string id = trim(piece); !id.empty()) ids.push_back(std::move(id));
    // With firstLine 10 and index 2 this is 12; without a known document line the index stands
    // alone. It goes into the note id, keeping apart two notes in one block with the same
    // placement and targets.
    int64_t line = p.firstLine >= 1 ? p.firstLine + p.index : p.index;

    Note added;
    added.id = "note:" + std::string(word) + ":";
    for (size_t k = 0; k < ids.size(); ++k) added.id += (k ? "," : "") + ids[k];
    added.id += ":" + std::to_string(line);
    added.text = trim(std::string_view(rest).substr(colon + 1));
    // The ids are moved out here, so the note id above has to be built first.
    added.nodeIDs = std::move(ids);
    added.placement = placement;
    added.order = 0;
    p.diagram.notes.push_back(std::move(added));
}

// The first colon ends the target, so later colons, as in a web address, stay in the hint body.
void hint(Pass& p, std::string_view value) {
    Diagram& d = p.diagram;
    std::string s = trim(value);
    size_t colon = s.find(':');
    if (colon == std::string::npos) return;
    std::string target = trim(std::string_view(s).substr(0, colon));
    auto added = parseHint(trim(std::string_view(s).substr(colon + 1)));
    if (!added) return;
    auto attach = [&](std::optional<Hint>& slot) { slot = mergeHint(*added, slot); };

    // A reference that matches no edge falls through, so the same text is still tried as an id or
    // label below.
    if (auto ref = parseEdgeReference(target))
        if (Edge* edge = findEdge(d, ref->from, ref->to)) return attach(edge->hint);
    if (Node* node = findNode(d, target)) return attach(node->hint);
    if (Group* group = findGroup(d, target)) return attach(group->hint);
    if (TimelinePeriod* period = findPeriod(d, target)) return attach(period->hint);
    if (JourneyStep* step = findStep(d, target)) return attach(step->hint);
    if (QuadrantPoint* point = findPoint(d, target)) return attach(point->hint);
    // frameIndex passes over frames that already have a hint, so repeated "loop" lines reach
    // successive loop frames instead of merging into the first.
    if (auto frame = frameIndex(target, d)) attach(d.frames[*frame].hint);
}

// Unlike an edge reference, the first arrow found decides and empty sides are kept.
void payload(Pass& p, std::string_view value) {
    // Without a colon the whole value is the reference and the text is empty, so "payload a->b"
    // sets an empty payload on that edge.
    size_t colon = value.find(':');
    std::string_view reference = value.substr(0, colon);
    std::string text = colon == std::string_view::npos ? std::string() : trim(value.substr(colon + 1));
    // Longer arrows come first because they contain the shorter ones: in "a-->>b", searching for
    // "->" first would give the sides "a-" and ">b".
    for (std::string_view arrow : {"-->>", "->>", "-->", "->"}) {
        size_t at = reference.find(arrow);
        if (at == std::string_view::npos) continue;
        if (Edge* edge =
                findEdge(p.diagram, trim(reference.substr(0, at)), trim(reference.substr(at + arrow.size()))))
            edge->payload = text;
        return;
    }
}

} // namespace directives

void parseDirectiveLines(const std::vector<std::string>& lines, Diagram& diagram, int64_t firstLine) {
    directives::Pass pass{diagram, firstLine};
    for (const std::string& raw : lines) {
        std::string line = trim(raw);
        if (!line.empty() && !startsWith(line, "#") && !startsWith(line, "%%")) {
            // The lowered copy serves only to match the keyword; the value is cut from the
            // original line and keeps its case.
            std::string lower = lowercased(line);
            for (const auto& [keyword, handler] : directives::handlers) {
                if (!startsWith(lower, keyword)) continue;
                handler(pass, std::string_view(line).substr(graphemePrefix(line, keyword.size()).size()));
                break;
            }
        }
        // Skipped and unknown lines count too, otherwise the line numbers that note derives from
        // the index would drift from the document.
        ++pass.index;
    }
}

std::optional<EdgeReference> parseEdgeReference(std::string_view text) {
    for (std::string_view arrow : {"-->>", "->>", "-->", "->"}) {
        size_t at = text.find(arrow);
        if (at == std::string_view::npos) continue;
        std::string from = trim(text.substr(0, at)), to = trim(text.substr(at + arrow.size()));
        // An empty side does not end the search; the next arrow in the list gets its turn.
        if (!from.empty() && !to.empty()) return EdgeReference{std::move(from), std::move(to)};
    }
    return std::nullopt;
}

// For "Sign up 10" and the names "Sign" and "Sign up", the first match leaves "up 10", then the
// longer name replaces it and leaves "10". The space required after a name keeps "Sign" from
// matching "Signal".
std::optional<TargetPrefix> matchTargetPrefix(std::string_view text, const std::vector<std::string>& names) {
    std::optional<TargetPrefix> best;
    size_t bestLength = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || !startsWith(text, name)) continue;
        bool whole = text.size() == name.size();
        if (!whole && text[name.size()] != ' ') continue;
        size_t length = graphemeCount(name);
        // Among names of equal length the earlier one stays.
        if (best && length <= bestLength) continue;
        best = TargetPrefix{i, whole ? std::string() : trim(text.substr(name.size() + 1))};
        bestLength = length;
    }
    return best;
}

std::optional<Hint> parseHint(std::string_view body) {
    size_t open = body.find('['), close = body.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || open > close)
        return std::nullopt;
    std::string title = trim(body.substr(open + 1, close - open - 1));
    std::string_view after = body.substr(close + 1);
    // The last ")" closes the target, so it may contain parentheses itself: "[Docs](a(b).md)"
    // gives "a(b).md". The title, in contrast, ends at the first "]".
    size_t paren = after.find('('), end = after.rfind(')');
    if (paren == std::string_view::npos || end == std::string_view::npos || paren > end) return std::nullopt;
    std::string inner = trim(after.substr(paren + 1, end - paren - 1));
    if (inner.empty()) return std::nullopt;

    Hint hint;
    if (!title.empty()) hint.title = std::move(title);
    // Exactly one of text and target gets set. A pair of quotes with nothing between gives an
    // empty text, while a single quote character is taken as a target.
    if (inner.size() >= 2 && graphemeCount(inner) > 1 && inner.front() == '"' && inner.back() == '"')
        hint.text = inner.substr(1, inner.size() - 2);
    else
        hint.target = std::move(inner);
    return hint;
}

std::optional<size_t> frameIndex(std::string_view target, const Diagram& diagram) {
    std::string t = trim(target);
    if (t.empty()) return std::nullopt;
    size_t space = t.find(' ');
    std::string word = trim(std::string_view(t).substr(0, space));
    std::string label =
        space == std::string::npos ? std::string() : trim(std::string_view(t).substr(space + 1));
    auto kind = directives::frameKind(word);
    if (!kind) return std::nullopt;
    std::string lowerLabel = lowercased(label);
    for (size_t i = 0; i < diagram.frames.size(); ++i) {
        const SequenceFrame& frame = diagram.frames[i];
        // Frames with a hint are skipped, so the result depends on the hints attached so far.
        if (frame.kind != *kind || frame.hint) continue;
        if (label.empty() || directives::firstSectionLabel(frame) == lowerLabel) return i;
    }
    return std::nullopt;
}

// The first title stays, but newer text and target replace older ones. Adding title "B" with text
// "t" to title "A" with target "x.md" gives title "A", text "t" and target "x.md", so two hint
// lines can together supply both.
Hint mergeHint(const Hint& added, const std::optional<Hint>& existing) {
    if (!existing) return added;
    Hint merged;
    merged.title = existing->title ? existing->title : added.title;
    merged.text = added.text ? added.text : existing->text;
    merged.target = added.target ? added.target : existing->target;
    return merged;
}

} // namespace tarlo
