// Fences, block ends, body read and replace, and companion block lookup, creation and clean-up.

#include <algorithm>

#include "engine/edit/EditSupport.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

namespace editsupport {

// Takes as many graphemes from the line as the keyword has and compares them in lower case, so the
// keyword itself must be lower case. "POS A x=1" with "pos " leaves "A x=1". The cut uses the byte
// length of the original head, because lower-casing can change how many bytes a letter takes.
std::optional<std::string_view> keywordRest(std::string_view trimmed, std::string_view keyword) {
    std::string_view head = graphemePrefix(trimmed, graphemeCount(keyword));
    if (lowercased(head) != keyword) return std::nullopt;
    return trimmed.substr(head.size());
}

bool isFenceLine(std::string_view line) {
    return startsWith(trim(line), "```");
}

// Keeps everything after the three backticks, not just one word. That is why callers test
// "mermaid" as a prefix, which lets further text follow, but compare "tarlo" exactly.
std::string infoWord(std::string_view line) {
    std::string t = trim(line);
    return lowercased(trim(std::string_view(t).substr(graphemePrefix(t, 3).size())));
}

// The lower bound is tested before the cast, since a negative line would turn into a huge unsigned
// number.
std::optional<size_t> lineIndex(const LineViews& lines, int64_t line) {
    if (line < 1 || static_cast<uint64_t>(line) > lines.size()) return std::nullopt;
    return static_cast<size_t>(line - 1);
}

std::optional<int64_t> checkedAdd(int64_t a, int64_t b) {
    int64_t out;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

namespace {

bool isBlank(std::string_view line) {
    return trim(line).empty();
}

// Whether a fence line opens something other than a companion block or code: another diagram
// (or a table start) ends the search for a far companion block.
bool opensDiagram(std::string_view line) {
    std::string info = infoWord(line);
    return startsWith(info, "mermaid") || info == "diff";
}

} // namespace

// The text and the lines must describe the same state: the scan reads the text, but its line
// numbers are used as indices into the lines. Call it before editing the lines.
std::optional<CompanionBlock> locateCompanion(std::string_view text, const LineViews& lines, size_t blockEnd,
                                              size_t bodyIndex) {
    if (auto block = TarloEdit::companionBlock(lines, static_cast<int64_t>(blockEnd))) return block;
    // The scanner hands a "tarlo" block to the nearest diagram above it even past prose and
    // images; a cheap walk finds a candidate, and the scan (rarely needed) confirms it.
    std::optional<size_t> candidate;
    // Closing fences and code fences carry other info words and are walked past. Another diagram
    // met before any "tarlo" fence ends the search without paying for a scan.
    for (size_t i = blockEnd + 1; i < lines.size() && !candidate; ++i) {
        if (!isFenceLine(lines[i])) continue;
        if (opensDiagram(lines[i])) return std::nullopt;
        if (infoWord(lines[i]) == "tarlo") candidate = i;
    }
    if (!candidate) return std::nullopt;
    TarloDocument document = MarkdownScanner::parse(text);
    const auto& blocks = document.blocks;
    // The scanner's line numbers are 1-based, so the 0-based bodyIndex needs one added to find
    // this diagram among the blocks.
    auto own = std::find_if(blocks.begin(), blocks.end(), [&](const DocBlock& block) {
        return block.diagram() && block.diagram()->bodyStartLine == static_cast<int64_t>(bodyIndex) + 1;
    });
    if (own == blocks.end()) return std::nullopt;
    // The search may run to the end of the text, but stops where the next diagram starts, since
    // blocks from there on are not this diagram's.
    size_t limit = lines.size();
    auto next = std::find_if(own + 1, blocks.end(), [](const DocBlock& block) { return block.diagram(); });
    if (next != blocks.end())
        limit = static_cast<size_t>(std::max<int64_t>(0, TarloEdit::blockStartIndex(*next, lines)));
    for (size_t i = *candidate; i < limit; ++i) {
        if (!isFenceLine(lines[i]) || infoWord(lines[i]) != "tarlo") continue;
        // companionBlock looks from the line after the one it is given, so passing i - 1 makes it
        // start exactly on this fence. It also yields nothing when the fence is never closed.
        auto block = TarloEdit::companionBlock(lines, static_cast<int64_t>(i) - 1);
        if (block && block->open == i) return block;
        // An architecture map is a diagram of its own: nothing below belongs to this one.
        if (!block) return std::nullopt;
    }
    return std::nullopt;
}

void createCompanion(SourceLines& source, size_t blockEnd, std::string directive) {
    // When the diagram ends on the last line, the block is appended at the end. The four inserts
    // go in rising order, each one below the line just added, giving a blank line, the opening
    // fence, the directive and the closing fence.
    size_t at = std::min(blockEnd + 1, source.lines.size());
    source.insert(at, "");
    source.insert(at + 1, "```tarlo");
    source.insert(at + 2, std::move(directive));
    source.insert(at + 3, "```");
}

// The close index must already account for lines erased earlier, otherwise the range would reach
// past the block's own fence.
void removeIfEmptied(SourceLines& source, size_t open, size_t close) {
    LineViews& lines = source.lines;
    if (close >= lines.size() || open >= close) return;
    if (!TarloEdit::allBlank(lines, static_cast<int64_t>(open) + 1, static_cast<int64_t>(close))) return;
    size_t start = open >= 1 && isBlank(lines[open - 1]) ? open - 1 : open;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start),
                lines.begin() + static_cast<std::ptrdiff_t>(close) + 1);
}

} // namespace editsupport

std::string TarloEdit::formatCoordinate(double value) {
    return formatNumber(value);
}

std::string TarloEdit::formatFraction(double value) {
    return tarlo::formatFraction(value);
}

// Any fence line counts as the end, even one with an info word. A negative start is read as 0.
std::optional<size_t> TarloEdit::closingFenceIndex(const LineViews& lines, int64_t from) {
    if (from < 0) from = 0;
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (isFenceLine(lines[i])) return i;
    return std::nullopt;
}

// A "tarlo" fence is a diagram only when its first line that is neither blank nor a "%%" comment
// starts with "architecture"; otherwise it is a companion block. The close index may equal the
// line count but not exceed it.
bool TarloEdit::isDiagramFence(const LineViews& lines, int64_t open, int64_t close) {
    if (open < 0 || static_cast<uint64_t>(open) >= lines.size()) return false;
    std::string info = infoWord(lines[static_cast<size_t>(open)]);
    if (startsWith(info, "mermaid")) return true;
    if (info != "tarlo") return false;
    if (close <= open || static_cast<uint64_t>(close) > lines.size()) return false;
    for (auto i = static_cast<size_t>(open) + 1; i < static_cast<size_t>(close); ++i) {
        std::string t = trim(lines[i]);
        if (t.empty() || startsWith(t, "%%")) continue;
        return startsWith(lowercased(t), "architecture");
    }
    return false;
}

// Index 0 is refused because no line above it could hold the opening fence. The search for the end
// starts on the body line itself, so an empty body yields bodyIndex.
std::optional<size_t> TarloEdit::diagramFenceEnd(const LineViews& lines, int64_t bodyIndex) {
    if (bodyIndex <= 0 || static_cast<uint64_t>(bodyIndex) >= lines.size()) return std::nullopt;
    auto body = static_cast<size_t>(bodyIndex);
    if (!isFenceLine(lines[body - 1])) return std::nullopt;
    std::optional<size_t> close = closingFenceIndex(lines, bodyIndex);
    if (!close || !isDiagramFence(lines, bodyIndex - 1, static_cast<int64_t>(*close))) return std::nullopt;
    return close;
}

// Gives the last line that belongs to the block: the closing fence of a diagram, or the last row
// of a pipe table.
std::optional<size_t> TarloEdit::blockEndIndex(const LineViews& lines, int64_t bodyIndex) {
    if (bodyIndex < 0 || static_cast<uint64_t>(bodyIndex) >= lines.size()) return std::nullopt;
    auto body = static_cast<size_t>(bodyIndex);
    if (body >= 1 && isFenceLine(lines[body - 1])) {
        // The fence lines above pair up: the one right above opens a diagram only when it opens
        // a fence at all; when it closes one, a pipe table may start right below it. Deciding
        // this one way for every call keeps a block written below the table from being read
        // later as that fence's end.
        size_t fences = 0;
        for (size_t i = 0; i + 1 < body; ++i) fences += isFenceLine(lines[i]);
        if (fences % 2 == 0) return diagramFenceEnd(lines, bodyIndex);
    }
    // A table runs on while lines are not blank and contain a pipe. If the first line already
    // fails, there is no block here.
    size_t end = body;
    while (end < lines.size() && !isBlank(lines[end]) && lines[end].find('|') != std::string_view::npos)
        ++end;
    if (end == body) return std::nullopt;
    return end - 1;
}

std::optional<std::vector<std::string>> TarloEdit::diagramBodyLines(std::string_view text,
                                                                    int64_t bodyStartLine) {
    if (bodyStartLine < 1) return std::nullopt;
    SourceLines source(text);
    if (!lineIndex(source.lines, bodyStartLine)) return std::nullopt;
    std::optional<size_t> close = diagramFenceEnd(source.lines, bodyStartLine - 1);
    if (!close) return std::nullopt;
    // Copies the lines into strings because the source they view ends with this call. The closing
    // fence is left out, and an empty body gives an empty list, not a missing one.
    return std::vector<std::string>(source.lines.begin() + bodyStartLine - 1,
                                    source.lines.begin() + static_cast<std::ptrdiff_t>(*close));
}

std::string TarloEdit::replaceDiagramBody(std::string_view text, int64_t bodyStartLine,
                                          const std::vector<std::string>& body) {
    if (bodyStartLine < 1) return std::string(text);
    SourceLines source(text);
    if (!lineIndex(source.lines, bodyStartLine)) return std::string(text);
    std::optional<size_t> close = diagramFenceEnd(source.lines, bodyStartLine - 1);
    if (!close) return std::string(text);
    LineViews& lines = source.lines;
    auto first = lines.begin() + bodyStartLine - 1;
    // Erasing invalidates the old iterator, so the returned one marks where the new lines go. The
    // range stops before the closing fence, so both fences stay in place.
    first = lines.erase(first, lines.begin() + static_cast<std::ptrdiff_t>(*close));
    LineViews fresh;
    fresh.reserve(body.size());
    for (const std::string& line : body) fresh.push_back(source.own(line));
    lines.insert(first, fresh.begin(), fresh.end());
    return source.result();
}

// Skips only blank lines below blockEnd, so prose in between means no block here; locateCompanion
// handles that case. Passing -1 starts the search at the first line.
std::optional<CompanionBlock> TarloEdit::companionBlock(const LineViews& lines, int64_t blockEnd) {
    if (blockEnd < -1) return std::nullopt;
    auto i = static_cast<size_t>(blockEnd + 1);
    while (i < lines.size() && isBlank(lines[i])) ++i;
    if (i >= lines.size() || !isFenceLine(lines[i]) || infoWord(lines[i]) != "tarlo") return std::nullopt;
    std::optional<size_t> close = closingFenceIndex(lines, static_cast<int64_t>(i) + 1);
    if (!close) return std::nullopt;
    // Only the first line with real content decides whether this is an architecture map, which is
    // a diagram and not a companion.
    for (size_t k = i + 1; k < *close; ++k) {
        std::string t = trim(lines[k]);
        if (t.empty() || startsWith(t, "%%")) continue;
        if (startsWith(lowercased(t), "architecture")) return std::nullopt;
        break;
    }
    return CompanionBlock{i, i + 1, *close};
}

// Covers from up to but not including to, clamped to the lines. An empty range counts as blank, so
// a block with no content lines is removable.
bool TarloEdit::allBlank(const LineViews& lines, int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, static_cast<int64_t>(lines.size()));
    for (int64_t i = from; i < to; ++i)
        if (!isBlank(lines[static_cast<size_t>(i)])) return false;
    return true;
}

int64_t TarloEdit::blockStartIndex(const DocBlock& block, const LineViews& lines) {
    if (const auto* prose = block.prose()) return prose->line - 1;
    if (const auto* image = block.image()) return image->line - 1;
    const Diagram& diagram = *block.diagram();
    int64_t body = diagram.bodyStartLine;
    // A prose table has no fence of its own, even when a closing fence stands right above it.
    if (diagram.kind != DiagramKind::table && body >= 2 && static_cast<uint64_t>(body - 2) < lines.size() &&
        isFenceLine(lines[static_cast<size_t>(body - 2)]))
        return body - 2;
    return body - 1;
}

} // namespace tarlo
