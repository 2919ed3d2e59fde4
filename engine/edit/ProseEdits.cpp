// Prose position comments, prose text replacement and the reset of every stored card place.

#include <algorithm>
#include <cmath>

#include "engine/edit/EditSupport.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

namespace {

bool isPositionComment(std::string_view line) {
    return MarkdownScanner::parseCardPosition(line).has_value();
}

bool isBlankProseLine(std::string_view line) {
    return trim(line).empty();
}

} // namespace

// Returns the text unchanged for a non-finite coordinate or a line outside it. A position comment
// already on the line is overwritten, so repeated moves never stack up comments; otherwise the new
// comment goes in at that line and pushes the block down by one.
std::string TarloEdit::setProsePosition(std::string_view text, int64_t line, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::string(text);
    SourceLines source(text);
    std::optional<size_t> at = lineIndex(source.lines, line);
    if (!at) return std::string(text);
    std::string comment = "<!-- tarlo: pos x=" + formatCoordinate(x) + " y=" + formatCoordinate(y) + " -->";
    if (isPositionComment(source.lines[*at]))
        source.lines[*at] = source.own(std::move(comment));
    else
        source.insert(*at, std::move(comment));
    return source.result();
}

// The line is removed only if it really holds a position comment, so a line number that has gone
// out of date cannot delete prose.
std::string TarloEdit::removeProsePosition(std::string_view text, int64_t line) {
    SourceLines source(text);
    std::optional<size_t> at = lineIndex(source.lines, line);
    if (!at || !isPositionComment(source.lines[*at])) return std::string(text);
    source.lines.erase(source.lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return source.result();
}

std::optional<std::string> TarloEdit::replaceProse(std::string_view text, int64_t line,
                                                   std::string_view markdown) {
    if (line < 1) return std::nullopt;
    TarloDocument document = MarkdownScanner::parse(text);
    const auto& blocks = document.blocks;
    size_t found = 0;
    while (found < blocks.size() && !(blocks[found].prose() && blocks[found].prose()->line == line)) ++found;
    // The line must be exactly where a prose block starts; a line in the middle of a block finds
    // nothing.
    if (found == blocks.size()) return std::nullopt;
    SourceLines source(text);
    LineViews& lines = source.lines;
    if (!lineIndex(lines, line)) return std::nullopt;

    auto first = static_cast<size_t>(line - 1);
    size_t boundary = lines.size();
    if (found + 1 < blocks.size()) {
        int64_t next = blockStartIndex(blocks[found + 1], lines);
        // Keeping the boundary between first and the line count keeps the scan and the erase range
        // below inside the vector.
        boundary = static_cast<size_t>(
            std::clamp<int64_t>(next, static_cast<int64_t>(first), static_cast<int64_t>(lines.size())));
    }
    // The block's last line: blank lines before the next block stay between the two.
    size_t last = first;
    for (size_t i = boundary; i-- > first + 1;)
        if (!isBlankProseLine(lines[i])) {
            last = i;
            break;
        }
    std::optional<std::string_view> comment;
    if (isPositionComment(lines[first])) comment = lines[first];

    SourceLines fresh(markdown);
    LineViews added = fresh.lines;
    while (!added.empty() && isBlankProseLine(added.back())) added.pop_back();
    auto from = lines.begin() + static_cast<std::ptrdiff_t>(first);
    auto to = lines.begin() + static_cast<std::ptrdiff_t>(last) + 1;
    if (!added.empty()) {
        // A replacement without a position comment inherits the old one, so editing the text keeps
        // the card in place; one that brings its own comment wins.
        if (comment && !isPositionComment(added.front())) added.insert(added.begin(), *comment);
        // The pieces still view the characters held for the replacement text, so source is given
        // its own strings before they join its lines.
        for (std::string_view& piece : added) piece = source.own(std::string(piece));
        from = lines.erase(from, to);
        lines.insert(from, added.begin(), added.end());
        return source.result();
    }
    // Deleting the block keeps one blank line between its neighbours.
    bool blankBefore = first >= 1 && isBlankProseLine(lines[first - 1]);
    // For the lines A, blank, B, blank, C, deleting B also takes the blank after it, which leaves
    // A, blank, C. With a blank on one side only, that blank stays.
    if (blankBefore && last + 1 < lines.size() && isBlankProseLine(lines[last + 1])) ++to;
    lines.erase(from, to);
    return source.result();
}

std::string TarloEdit::removeCardPositions(std::string_view text) {
    TarloDocument document = MarkdownScanner::parse(text);
    std::string current(text);
    // From the last block up, so the line numbers of the one scan stay valid.
    for (size_t k = document.blocks.size(); k-- > 0;) {
        const DocBlock& block = document.blocks[k];
        if (const Diagram* diagram = block.diagram()) {
            if (diagram->cardPosition) current = removeCardPosition(current, diagram->bodyStartLine);
        } else if (const auto* prose = block.prose()) {
            if (prose->position && prose->line >= 1) current = removeProsePosition(current, prose->line);
        }
    }
    return current;
}

} // namespace tarlo
