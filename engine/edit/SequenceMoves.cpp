// Sequence body rewrites: message, fragment, note and participant moves, message text and
// participant labels.

#include <algorithm>
#include <map>

#include "engine/edit/LineRules.h"
#include "engine/edit/SequenceEditor.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo::SequenceEditor {

namespace {

using Index = std::ptrdiff_t;

// Every declared id with its (last) declaring line.
std::map<std::string, int64_t> declarationMap(const Lines& lines) {
    std::map<std::string, int64_t> map;
    for (size_t i = 0; i < lines.size(); ++i)
        if (auto id = declaredParticipantID(lines[i])) map[*id] = static_cast<int64_t>(i);
    return map;
}

// The map is ordered by id, not by line, so sorting is what makes front() and back() the first and
// last line of the declaration block.
std::vector<int64_t> sortedIndices(const std::map<std::string, int64_t>& map) {
    std::vector<int64_t> indices;
    for (const auto& entry : map) indices.push_back(entry.second);
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Replaces the declaration block (or inserts below the keyword line) with the new block.
Lines placeBlock(const Lines& lines, const std::vector<int64_t>& indices, const Lines& block) {
    Lines next = lines;
    int64_t at = declarationInsertIndex(lines);
    if (!indices.empty()) {
        at = indices.front();
        // Erases everything from the first to the last declaration, including blank and comment
        // lines between them. Callers must have passed isDeclarationBlock first, or messages in
        // between would go too.
        next.erase(next.begin() + at, next.begin() + indices.back() + 1);
    }
    next.insert(next.begin() + at, block.begin(), block.end());
    return next;
}

// Added declarations take the indentation of the first existing one, or two spaces when there is
// none.
std::string blockIndent(const Lines& lines, const std::vector<int64_t>& indices) {
    return indices.empty() ? "  " : leadingWhitespace(lines[static_cast<size_t>(indices.front())]);
}

} // namespace

std::string trimTrailingBlanks(std::string_view line) {
    size_t end = line.find_last_not_of(" \t");
    return std::string(end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1));
}

// The label is written only if it differs from the id: id A with label Alice gives "participant A
// as Alice", and with label A just "participant A".
std::string declarationLine(std::string_view keyword, std::string_view indent, std::string_view id,
                            std::string_view label) {
    std::string line = std::string(indent) + std::string(keyword) + " " + std::string(id);
    if (label != id) line += " as " + std::string(label);
    return line;
}

// The slot counts the other messages only, as messageDropTarget returns it, and is clamped to
// their number; an unknown ordinal gives nothing.
std::optional<Lines> moveMessage(int64_t ordinal, int64_t slot, const Lines& lines) {
    std::vector<int64_t> messages = messageLines(lines);
    if (ordinal < 0 || ordinal >= static_cast<int64_t>(messages.size())) return std::nullopt;
    int64_t s = messages[static_cast<size_t>(ordinal)];
    // Line indices of the other messages as they will be once line s is erased: messages on 1, 3
    // and 5 with 3 moving give 1 and 4.
    std::vector<int64_t> rest;
    for (int64_t m : messages)
        if (m != s) rest.push_back(m > s ? m - 1 : m);
    Lines next = lines;
    std::string moved = next[static_cast<size_t>(s)];
    next.erase(next.begin() + s);
    auto c = static_cast<int64_t>(rest.size());
    slot = std::clamp<int64_t>(slot, 0, c);
    int64_t at = c == 0     ? std::min<int64_t>(s, static_cast<int64_t>(next.size()))
                 : slot < c ? rest[static_cast<size_t>(slot)]
                            : rest.back() + 1;
    next.insert(next.begin() + at, moved);
    return next;
}

// The slot counts all messages, the fragment's own included. A negative one means before the first
// message, and one past the last means the end of the body, as does a body without messages.
std::optional<Lines> moveFragment(int64_t openLine, int64_t beforeMessage, const Lines& lines) {
    std::vector<int64_t> messages = messageLines(lines);
    auto count = static_cast<int64_t>(messages.size());
    int64_t target = static_cast<int64_t>(lines.size());
    if (beforeMessage < 0 && count > 0)
        target = messages.front();
    else if (beforeMessage >= 0 && beforeMessage < count)
        target = messages[static_cast<size_t>(beforeMessage)];
    return moveFragmentToLine(openLine, target, lines);
}

std::optional<Lines> moveFragmentToLine(int64_t openLine, int64_t toLine, const Lines& lines) {
    std::vector<FragmentSpan> spans = fragmentSpans(lines);
    auto span = std::find_if(spans.begin(), spans.end(),
                             [&](const FragmentSpan& s) { return s.openLine == openLine; });
    // The target line is counted before the move. A target inside the fragment is refused, since
    // the block cannot be inserted into itself; its own opening line is accepted and leaves the
    // body as it was.
    if (span == spans.end() || (toLine > span->openLine && toLine <= span->endLine)) return std::nullopt;
    Lines block(lines.begin() + span->openLine, lines.begin() + span->endLine + 1);
    Lines next = lines;
    next.erase(next.begin() + span->openLine, next.begin() + span->endLine + 1);
    auto length = static_cast<int64_t>(block.size());
    int64_t at = toLine > span->endLine ? toLine - length : toLine;
    at = std::clamp<int64_t>(at, 0, static_cast<int64_t>(next.size()));
    next.insert(next.begin() + at, block.begin(), block.end());
    return next;
}

// The ordinals of both the note and the row it goes before count the note in its old place.
// Without a row the note goes to the end of the body.
std::optional<Lines> moveNote(int64_t ordinal, std::optional<SequenceRow> before, const Lines& lines) {
    std::vector<int64_t> notes = noteLines(lines);
    auto n = static_cast<int64_t>(notes.size());
    if (ordinal < 0 || ordinal >= n) return std::nullopt;
    int64_t s = notes[static_cast<size_t>(ordinal)];
    int64_t d = static_cast<int64_t>(lines.size());
    if (before && before->kind == SequenceRow::Kind::note) {
        if (before->ordinal < 0 || before->ordinal >= n || before->ordinal == ordinal) return std::nullopt;
        d = notes[static_cast<size_t>(before->ordinal)];
    } else if (before) {
        std::vector<int64_t> messages = messageLines(lines);
        if (before->ordinal < 0 || before->ordinal >= static_cast<int64_t>(messages.size()))
            return std::nullopt;
        d = messages[static_cast<size_t>(before->ordinal)];
    }
    Lines next = lines;
    std::string moved = next[static_cast<size_t>(s)];
    next.erase(next.begin() + s);
    // Erasing line s moves every later line up by one: from 2 to 5 becomes 4, while from 5 to 2
    // stays 2. For the end of the body this gives exactly the new line count.
    if (s < d) --d;
    d = std::clamp<int64_t>(d, 0, static_cast<int64_t>(next.size()));
    next.insert(next.begin() + d, moved);
    return next;
}

// The order lists the participants as they stand now, and index is the place wanted once id has
// been taken out, as participantDropIndex returns it.
std::optional<Lines> moveParticipant(std::string_view id, int64_t index,
                                     const std::vector<std::string>& order, const Lines& lines) {
    auto found = std::find(order.begin(), order.end(), id);
    if (found == order.end()) return std::nullopt;
    std::vector<std::string> next = order;
    next.erase(next.begin() + (found - order.begin()));
    // With one entry removed, the old size less one is the length of next, so the largest index
    // appends.
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(order.size()) - 1);
    next.insert(next.begin() + index, std::string(id));
    if (next == order) return lines;
    auto map = declarationMap(lines);
    std::vector<int64_t> indices = sortedIndices(map);
    // Declarations scattered among messages cannot be replaced as one block without losing the
    // lines between, so the move is refused.
    if (!isDeclarationBlock(indices, lines)) return std::nullopt;
    std::string indent = blockIndent(lines, indices);
    // The parser orders participants by first appearance: every participant up to the last
    // declared or moved one is declared, or the undeclared ones would come out first.
    size_t last = 0;
    // With nothing declared and A, B, C in order, moving C to the front needs only C declared, as
    // A and B follow by appearance. Moving A to the end makes it last, so all three are declared.
    for (size_t k = 0; k < next.size(); ++k)
        if (next[k] == id || map.contains(next[k])) last = k;
    Lines block;
    for (size_t k = 0; k <= last; ++k) {
        auto declared = map.find(next[k]);
        // An existing declaration is reused whole, which keeps its label, its actor keyword and
        // its own indentation.
        block.push_back(declared != map.end() ? lines[static_cast<size_t>(declared->second)]
                                              : indent + "participant " + next[k]);
    }
    return placeBlock(lines, indices, block);
}

std::optional<Lines> setMessageText(int64_t ordinal, std::string_view text, const Lines& lines) {
    std::vector<int64_t> messages = messageLines(lines);
    if (ordinal < 0 || ordinal >= static_cast<int64_t>(messages.size())) return std::nullopt;
    auto at = static_cast<size_t>(messages[static_cast<size_t>(ordinal)]);
    const std::string& line = lines[at];
    // The arrow is sought only before the first colon, as in isMessageLine, so one in the old text
    // cannot be taken for it.
    std::string_view head = std::string_view(line).substr(0, line.find(':'));
    auto arrow = firstMatch({"<<-->>", "<<->>", "-->>", "->>", "--x", "-x", "--)", "-)", "-->", "->"}, head);
    if (!arrow) return std::nullopt;
    std::string t = trim(text);
    // A line break cannot stand inside one message line.
    if (!isSingleLineValue(t)) return std::nullopt;
    size_t colon = line.find(':', arrow->range.end);
    Lines next = lines;
    if (colon == std::string::npos) {
        if (t.empty()) return lines;
        next[at] = trimTrailingBlanks(line) + ": " + t;
        return next;
    }
    // Both sides are compared trimmed, so a difference in spacing alone does not rewrite the line.
    if (trim(std::string_view(line).substr(colon + 1)) == t) return lines;
    // Keeps everything through the arrow and the receiver, then adds the new text. "A->>B : old"
    // with "new" becomes "A->>B: new"; with empty text the colon goes too and "A->>B" remains.
    next[at] = line.substr(0, arrow->range.end) +
               trimTrailingBlanks(std::string_view(line).substr(arrow->range.end, colon - arrow->range.end)) +
               (t.empty() ? "" : ": " + t);
    return next;
}

// A declared participant has its line rewritten in place. An undeclared one needs a full
// declaration block, built from the order. A label that is empty or not a single line is refused.
std::optional<Lines> renameParticipant(std::string_view id, std::string_view label,
                                       const std::vector<std::string>& order, const Lines& lines) {
    std::string t = trim(label);
    if (t.empty() || !isSingleLineValue(t)) return std::nullopt;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (declaredParticipantID(lines[i]) != id) continue;
        // The keyword is carried over, or renaming an actor would turn it into a participant.
        std::string keyword = startsWith(lowercased(trim(lines[i])), "actor ") ? "actor" : "participant";
        std::string line = declarationLine(keyword, leadingWhitespace(lines[i]), id, t);
        if (line == lines[i]) return lines;
        Lines next = lines;
        next[i] = line;
        return next;
    }
    if (std::find(order.begin(), order.end(), id) == order.end()) return std::nullopt;
    auto map = declarationMap(lines);
    std::vector<int64_t> indices = sortedIndices(map);
    if (!isDeclarationBlock(indices, lines)) return std::nullopt;
    std::string indent = blockIndent(lines, indices);
    // Every participant is declared, not just the renamed one. With A and B in order, a lone
    // declaration of B above the messages would make B appear first and swap the two.
    Lines block;
    for (const std::string& participant : order) {
        auto declared = map.find(participant);
        if (participant == id)
            block.push_back(declarationLine("participant", indent, id, t));
        else if (declared != map.end())
            block.push_back(lines[static_cast<size_t>(declared->second)]);
        else
            block.push_back(indent + "participant " + participant);
    }
    return placeBlock(lines, indices, block);
}

} // namespace tarlo::SequenceEditor
