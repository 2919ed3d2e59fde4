// How the sequence editor reads a body: line classes, rows, fragment spans and declarations.

#include "engine/edit/LineRules.h"
#include "engine/edit/SequenceEditor.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/parse/SequenceParser.h"
#include "engine/text/Text.h"

namespace tarlo::SequenceEditor {

namespace {

// Cuts plus and minus signs from both ends, so "+B" gives "B", while signs inside a name stay.
// Text made only of signs gives an empty string.
std::string stripActivation(std::string_view text) {
    std::string t = trim(text);
    size_t start = t.find_first_not_of("+-");
    if (start == std::string::npos) return {};
    size_t end = t.find_last_not_of("+-");
    return trim(std::string_view(t).substr(start, end + 1 - start));
}

bool startsWithWord(std::string_view lower, std::string_view word) {
    return lower == word || startsWith(lower, std::string(word) + " ");
}

// Returns ascending line indices; the position of an index in the result is the ordinal that the
// moves use.
std::vector<int64_t> linesOf(const Lines& lines, LineClass kind) {
    std::vector<int64_t> found;
    for (size_t i = 0; i < lines.size(); ++i)
        if (classify(lines[i]).kind == kind) found.push_back(static_cast<int64_t>(i));
    return found;
}

} // namespace

// Only the part before the first colon is searched, so an arrow inside the message text does not
// count. Both sides need a name once activation signs are gone: "A->>+B: hi" is a message, "->>B"
// is not.
bool isMessageLine(std::string_view trimmedLine) {
    std::string_view head = trimmedLine.substr(0, trimmedLine.find(':'));
    auto arrow = firstMatch({"<<-->>", "<<->>", "-->>", "->>", "--x", "-x", "--)", "-)", "-->", "->"}, head);
    if (!arrow) return false;
    return !stripActivation(head.substr(0, arrow->range.start)).empty() &&
           !stripActivation(head.substr(arrow->range.end)).empty();
}

LineKind classify(std::string_view line) {
    std::string t = trim(line);
    if (t.empty() || startsWith(t, "%%")) return {};
    std::string lower = lowercased(t);
    if (startsWith(lower, "note ")) return {LineClass::note};
    // These lines can hold an arrow in their free text. They must return before the arrow test at
    // the end, or "title a->b" would be counted as a message and shift every later ordinal.
    for (std::string_view keyword : {"sequencediagram", "title ", "participant ", "actor "})
        if (startsWith(lower, keyword)) return {};
    std::string first = lower.substr(0, lower.find(' '));
    switch (SequenceParser::blockRole(first)) {
    case SequenceParser::BlockRole::fragment:
        // The dereference requires frameKind to have a value for each word that blockRole reports
        // as a fragment; keep the two in step when adding a keyword.
        return {LineClass::fragmentOpen, *SequenceParser::frameKind(first)};
    case SequenceParser::BlockRole::plain: return {LineClass::blockOpen};
    case SequenceParser::BlockRole::divider: return {LineClass::fragmentDivider};
    case SequenceParser::BlockRole::end: return {LineClass::fragmentEnd};
    case SequenceParser::BlockRole::none: break;
    }
    for (std::string_view keyword : {"activate", "deactivate", "autonumber"})
        if (startsWithWord(lower, keyword)) return {};
    return isMessageLine(t) ? LineKind{LineClass::message} : LineKind{};
}

std::vector<int64_t> messageLines(const Lines& lines) {
    return linesOf(lines, LineClass::message);
}
std::vector<int64_t> noteLines(const Lines& lines) {
    return linesOf(lines, LineClass::note);
}

// Two stacks run together: blocks records every open block so that each "end" closes the right
// kind, and open holds only the fragments. A stray "end" is ignored, and a fragment that is never
// closed yields no span.
std::vector<FragmentSpan> fragmentSpans(const Lines& lines) {
    std::vector<FragmentSpan> open, spans;
    std::vector<bool> blocks; // open blocks, innermost last: true for a fragment, false for rect/box
    int64_t lastMessage = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto index = static_cast<int64_t>(i);
        LineKind kind = classify(lines[i]);
        switch (kind.kind) {
        case LineClass::fragmentOpen:
            // The depth is the number of fragments already open around this one; a surrounding
            // rect or box does not add to it.
            open.push_back({kind.frame, index, index, {}, static_cast<int64_t>(open.size())});
            blocks.push_back(true);
            break;
        case LineClass::blockOpen: blocks.push_back(false); break;
        case LineClass::fragmentDivider:
            if (!open.empty()) open.back().dividerLines.push_back(index);
            break;
        case LineClass::fragmentEnd:
            if (blocks.empty()) break;
            if (blocks.back() && lastMessage > open.back().openLine) {
                open.back().endLine = index;
                spans.push_back(open.back());
            }
            // The fragment is popped even when its span is left out, or the two stacks would no
            // longer match.
            if (blocks.back()) open.pop_back();
            blocks.pop_back();
            break;
        case LineClass::message: lastMessage = index; break;
        default: break;
        }
    }
    return spans;
}

// The keyword is matched in any case, but the id is cut from the original text and keeps its
// capitals: "participant A as Alice" gives "A".
std::optional<std::string> declaredParticipantID(std::string_view line) {
    std::string t = trim(line);
    std::string lower = lowercased(t);
    if (!startsWith(lower, "participant ") && !startsWith(lower, "actor ")) return std::nullopt;
    std::string rest = trim(std::string_view(t).substr(t.find(' ')));
    if (rest.empty()) return std::nullopt;
    size_t as = rest.find(" as ");
    return as == std::string::npos ? rest : trim(std::string_view(rest).substr(0, as));
}

bool isDeclarationBlock(const std::vector<int64_t>& declarationLines, const Lines& lines) {
    if (declarationLines.empty()) return true;
    for (int64_t i = declarationLines.front(); i <= declarationLines.back(); ++i) {
        if (std::find(declarationLines.begin(), declarationLines.end(), i) != declarationLines.end())
            continue;
        if (i < 0 || i >= static_cast<int64_t>(lines.size()) ||
            !isBlankOrCommentLine(lines[static_cast<size_t>(i)]))
            return false;
    }
    return true;
}

// The index just below the keyword line, or 0 when the body has none.
int64_t declarationInsertIndex(const Lines& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (startsWith(lowercased(trim(lines[i])), "sequencediagram")) return static_cast<int64_t>(i) + 1;
    return 0;
}

} // namespace tarlo::SequenceEditor
