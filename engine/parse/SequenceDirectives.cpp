// Directives of sequence diagrams: phase bands over runs of messages and fragment colours.

#include "engine/parse/DirectiveHandlers.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/text/Text.h"

namespace tarlo::directives {

namespace {

// The first space-separated word of a text, or nothing.
std::optional<std::string> firstWord(std::string_view text) {
    for (std::string_view word : split(text, ' '))
        if (std::string w = trim(word); !w.empty()) return w;
    return std::nullopt;
}

} // namespace

// Each phase starts at a later message than the one above, so phases are written in message order.
void phase(Pass& p, std::string_view value) {
    size_t colon = value.find(':');
    if (colon == std::string_view::npos) return;
    std::string label = trim(value.substr(0, colon));
    std::string rest = trim(value.substr(colon + 1));
    if (label.empty() || rest.empty()) return;

    std::optional<std::string> caption, colour;
    if (size_t at = findIgnoringCase(rest, "desc:"); at != std::string::npos) {
        if (std::string c = trim(std::string_view(rest).substr(at + 5)); !c.empty()) caption = std::move(c);
        rest = trim(std::string_view(rest).substr(0, at));
    }
    if (size_t at = findIgnoringCase(rest, "color:"); at != std::string::npos) {
        colour = firstWord(std::string_view(rest).substr(at + 6));
        rest = trim(std::string_view(rest).substr(0, at));
    }
    auto ref = parseEdgeReference(rest);
    if (!ref) return;
    for (const Edge& edge : p.diagram.edges) {
        if (edge.from != ref->from || edge.to != ref->to || edge.order <= p.lastPhaseOrder) continue;
        SequenceBand band;
        band.label = std::move(label);
        band.color = std::move(colour);
        band.caption = std::move(caption);
        band.startOrder = edge.order;
        if (p.firstLine >= 1) band.sourceLine = p.firstLine + p.index;
        p.diagram.sequenceBands.push_back(std::move(band));
        p.lastPhaseOrder = edge.order;
        return;
    }
}

// Frames that already have a colour are skipped, so repeated lines colour successive fragments.
void frame(Pass& p, std::string_view value) {
    std::string s = trim(value);
    size_t at = findIgnoringCase(s, "color:");
    if (at == std::string::npos) return;
    auto colour = firstWord(std::string_view(s).substr(at + 6));
    std::string spec = trim(std::string_view(s).substr(0, at));
    if (!colour || spec.empty()) return;
    size_t space = spec.find(' ');
    auto kind = frameKind(std::string_view(spec).substr(0, space));
    if (!kind) return;
    std::string label = space == std::string::npos
                            ? std::string()
                            : lowercased(trim(std::string_view(spec).substr(space + 1)));
    for (SequenceFrame& f : p.diagram.frames) {
        if (f.kind == *kind && !f.color && firstSectionLabel(f) == label) {
            f.color = std::move(colour);
            return;
        }
    }
}

} // namespace tarlo::directives
