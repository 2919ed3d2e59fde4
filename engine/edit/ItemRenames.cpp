// Timeline period and journey step renames carried into the companion block's "desc", "hint",
// "note" and "style" lines (all or nothing), and the journey score rewrite.

#include <algorithm>
#include <functional>

#include "engine/edit/EditSupport.h"
#include "engine/edit/JourneyEditor.h"
#include "engine/edit/LineRules.h"
#include "engine/edit/TimelineEditor.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

namespace {

using Items = std::function<std::vector<std::string>(const std::vector<std::string>&)>;
using Rewrite = std::function<std::optional<std::vector<std::string>>(int64_t, std::string_view,
                                                                      const std::vector<std::string>&)>;

std::string trailingRun(std::string_view text) {
    size_t keep = text.find_last_not_of(" \t");
    return std::string(keep == std::string_view::npos ? text : text.substr(keep + 1));
}

// "desc <label>: ..." and "hint <label>: ..." naming the old label.
std::string renameColonDirective(std::string_view line, std::string_view keyword, std::string_view from,
                                 std::string_view to) {
    std::string t = trim(line);
    size_t count = graphemeCount(keyword);
    if (graphemeCount(t) <= count) return std::string(line);
    std::string_view head = graphemePrefix(t, count);
    std::string_view rest = std::string_view(t).substr(head.size());
    if (lowercased(head) != keyword || !startsWith(rest, " ")) return std::string(line);
    std::string r = trim(rest);
    size_t colon = r.find(':');
    if (colon == std::string::npos || trim(std::string_view(r).substr(0, colon)) != from)
        return std::string(line);
    return leadingWhitespace(line) + std::string(head) + " " + std::string(to) + r.substr(colon);
}

std::string renameNoteTargets(std::string_view line, std::string_view from, std::string_view to) {
    std::string t = trim(line);
    auto rest = keywordRest(t, "note ");
    if (!rest) return std::string(line);
    std::optional<std::string_view> place;
    for (std::string_view word : {"over ", "left of ", "right of "})
        if ((place = keywordRest(*rest, word))) break;
    if (!place) return std::string(line);
    std::string_view head = std::string_view(t).substr(0, t.size() - place->size());
    size_t colon = place->find(':');
    if (colon == std::string_view::npos) return std::string(line);
    bool replaced = false;
    std::string targets;
    bool first = true;
    for (std::string_view piece : split(place->substr(0, colon), ',', false)) {
        std::string text(piece);
        if (trim(piece) == from) {
            text = leadingWhitespace(piece) + std::string(to) + trailingRun(piece);
            replaced = true;
        }
        targets += (first ? "" : ",") + text;
        first = false;
    }
    if (!replaced) return std::string(line);
    return leadingWhitespace(line) + std::string(head) + targets + std::string(place->substr(colon));
}

std::optional<size_t> styleTarget(std::string_view line, const std::vector<std::string>& labels,
                                  std::string* rest) {
    std::string t = trim(line);
    auto after = keywordRest(t, "style ");
    if (!after) return std::nullopt;
    auto match = matchTargetPrefix(trim(*after), labels);
    if (!match) return std::nullopt;
    if (rest) *rest = match->rest;
    return match->index;
}

std::string renameItem(std::string_view text, int64_t bodyStartLine, int64_t index, std::string_view label,
                       const Items& items, const Rewrite& rewrite) {
    SourceLines source(text);
    LineViews& lines = source.lines;
    std::optional<size_t> body = lineIndex(lines, bodyStartLine);
    if (!body || index < 0 || !isSingleLineValue(label)) return std::string(text);
    std::optional<size_t> end = TarloEdit::blockEndIndex(lines, static_cast<int64_t>(*body));
    if (!end) return std::string(text);
    std::vector<std::string> bodyLines(lines.begin() + static_cast<std::ptrdiff_t>(*body),
                                       lines.begin() + static_cast<std::ptrdiff_t>(*end));
    std::vector<std::string> labels = items(bodyLines);
    if (static_cast<uint64_t>(index) >= labels.size()) return std::string(text);
    auto at = static_cast<size_t>(index);
    std::string old = labels[at], fresh = trim(label);
    if (fresh.empty() || std::find(labels.begin(), labels.end(), fresh) != labels.end())
        return std::string(text);
    std::optional<std::vector<std::string>> renamed = rewrite(index, fresh, bodyLines);
    if (!renamed || renamed->size() != bodyLines.size()) return std::string(text);
    for (size_t k = 0; k < renamed->size(); ++k) lines[*body + k] = source.own((*renamed)[k]);
    std::vector<std::string> newLabels = labels;
    newLabels[at] = fresh;

    std::optional<CompanionBlock> block = locateCompanion(text, lines, *end, *body);
    if (!block) return source.result();
    for (size_t i = block->firstContent; i < block->close; ++i) {
        std::string line(lines[i]);
        line = renameColonDirective(line, "desc", old, fresh);
        line = renameColonDirective(line, "hint", old, fresh);
        line = renameNoteTargets(line, old, fresh);
        if (line != lines[i]) lines[i] = source.own(std::move(line));
    }
    // A style line must still name the same item afterwards, or the whole rename is refused.
    for (size_t i = block->firstContent; i < block->close; ++i) {
        std::string rest;
        std::optional<size_t> target = styleTarget(lines[i], labels, &rest);
        if (!target) continue;
        if (*target == at) {
            std::string targetText = fresh + (rest.empty() ? "" : " " + rest);
            auto again = matchTargetPrefix(targetText, newLabels);
            if (!again || again->index != at) return std::string(text);
            lines[i] = source.own(leadingWhitespace(lines[i]) + "style " + targetText);
        } else {
            std::string t = trim(lines[i]);
            auto again = matchTargetPrefix(trim(*keywordRest(t, "style ")), newLabels);
            if (!again || again->index != *target) return std::string(text);
        }
    }
    return source.result();
}

// The score field of a step line: the second ":" field, its blanks kept around the number.
std::string rewriteJourneyScore(std::string_view line, int64_t score) {
    std::vector<std::string_view> fields = split(line, ':', false);
    std::string number = std::to_string(score);
    if (fields.size() == 1) return std::string(line) + ": " + number;
    std::string_view field = fields[1];
    std::string second = leadingWhitespace(field) + number + trailingRun(field);
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k)
        out += (k ? ":" : "") + (k == 1 ? second : std::string(fields[k]));
    return out;
}

} // namespace

std::string TarloEdit::renameTimelinePeriod(std::string_view text, int64_t bodyStartLine, int64_t index,
                                            std::string_view label) {
    return renameItem(text, bodyStartLine, index, label, &TimelineEditor::periodLabels,
                      &TimelineEditor::renamePeriod);
}

std::string TarloEdit::renameJourneyStep(std::string_view text, int64_t bodyStartLine, int64_t index,
                                         std::string_view label) {
    return renameItem(text, bodyStartLine, index, label, &JourneyEditor::stepLabels,
                      &JourneyEditor::renameStep);
}

std::string TarloEdit::setJourneyScore(std::string_view text, int64_t bodyStartLine, std::string_view label,
                                       int64_t occurrence, int64_t score) {
    SourceLines source(text);
    std::optional<size_t> body = lineIndex(source.lines, bodyStartLine);
    if (!body || occurrence < 0) return std::string(text);
    std::optional<size_t> close = closingFenceIndex(source.lines, static_cast<int64_t>(*body));
    if (!close) return std::string(text);
    int64_t seen = 0;
    for (size_t i = *body; i < *close; ++i) {
        auto stepLabel = JourneyEditor::stepLabel(source.lines[i]);
        if (!stepLabel || *stepLabel != label) continue;
        if (seen++ < occurrence) continue;
        source.lines[i] = source.own(rewriteJourneyScore(source.lines[i], std::clamp<int64_t>(score, 0, 7)));
        return source.result();
    }
    return std::string(text);
}

} // namespace tarlo
