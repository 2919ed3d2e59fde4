// Writes and removals of the companion directives "pos", "side", "labelpos", "card",
// "tablewidths" and single-cell "cellstyle".

#include <cmath>
#include <functional>

#include "engine/edit/EditSupport.h"
#include "engine/edit/LineRules.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/TableParser.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

namespace {

using Matcher = std::function<bool(std::string_view trimmed)>;

// Both indices are 0-based and inclusive: bodyIndex is the first body line, blockEnd the closing
// fence of a fenced diagram or the last row of a pipe table.
struct Site {
    size_t bodyIndex = 0;
    size_t blockEnd = 0;
};

// Turns the 1-based line callers pass into 0-based indices. Yields nothing when the line is out of
// range or no diagram or table starts there, and settle then hands the text back unchanged.
std::optional<Site> findSite(const LineViews& lines, int64_t bodyStartLine) {
    std::optional<size_t> body = lineIndex(lines, bodyStartLine);
    if (!body) return std::nullopt;
    std::optional<size_t> end = TarloEdit::blockEndIndex(lines, static_cast<int64_t>(*body));
    if (!end) return std::nullopt;
    return Site{*body, *end};
}

// The indices come out in ascending order, which settle relies on when it erases from the back.
// Lines are trimmed before the test, so matchers never see indentation.
std::vector<size_t> matches(const LineViews& lines, const CompanionBlock& block, const Matcher& isMatch) {
    std::vector<size_t> found;
    for (size_t i = block.firstContent; i < block.close; ++i)
        if (isMatch(trim(lines[i]))) found.push_back(i);
    return found;
}

// Replaces the first match (keeping its indentation when asked) and removes the later ones,
// since the parser lets the last one win; with no line, removes every match.
std::string settle(std::string_view text, int64_t bodyStartLine, const std::optional<std::string>& directive,
                   const Matcher& isMatch, bool keepIndent) {
    SourceLines source(text);
    std::optional<Site> site = findSite(source.lines, bodyStartLine);
    if (!site) return std::string(text);
    std::optional<CompanionBlock> block =
        locateCompanion(text, source.lines, site->blockEnd, site->bodyIndex);
    if (!block) {
        // Without a block there is nothing to remove, so a removal must not create an empty one.
        if (!directive) return std::string(text);
        createCompanion(source, site->blockEnd, *directive);
        return source.join();
    }
    std::vector<size_t> found = matches(source.lines, *block, isMatch);
    if (found.empty()) {
        if (!directive) return std::string(text);
        // Inserting at the index of the closing fence pushes the fence down by one, so the
        // directive becomes the last content line of the block.
        source.insert(block->close, *directive);
        return source.result();
    }
    LineViews& lines = source.lines;
    size_t removed = 0;
    // Walks from the last match to the first so that an erase never shifts an index still to be
    // used. With matches at 5, 7 and 9 a write erases 9 and 7, then rewrites 5, leaving removed at
    // 2; a removal erases all three.
    for (size_t k = found.size(); k-- > 0;) {
        if (k == 0 && directive) {
            // The lines are views, so the joined string goes through source.own; assigning the
            // temporary directly would leave a dangling view.
            std::string indent = keepIndent ? leadingWhitespace(lines[found[0]]) : std::string();
            lines[found[0]] = source.own(indent + *directive);
        } else {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found[k]));
            ++removed;
        }
    }
    // Every erased line lay between open and close, so open still holds and only the closing fence
    // moved up. After a write the block holds the directive, and this call changes nothing.
    removeIfEmptied(source, block->open, block->close - removed);
    return source.result();
}

std::string write(std::string_view text, int64_t bodyStartLine, std::string directive,
                  const Matcher& isMatch) {
    return settle(text, bodyStartLine, std::move(directive), isMatch, false);
}

std::string remove(std::string_view text, int64_t bodyStartLine, const Matcher& isMatch) {
    return settle(text, bodyStartLine, std::nullopt, isMatch, false);
}

std::vector<std::string_view> words(std::string_view text) {
    return split(text, ' ');
}

// Compares only the first word after the keyword, so "pos A x=1 y=2" matches A whatever its
// coordinates, while "pos AB x=1 y=2" does not. The matcher keeps a view of the id, so it must not
// outlive the caller's string.
Matcher posMatcher(std::string_view id) {
    return [id](std::string_view t) {
        auto rest = keywordRest(t, "pos ");
        if (!rest) return false;
        // The words are views into tail, so the trimmed string needs a name that lives as long as
        // they do.
        std::string tail = trim(*rest);
        auto w = words(tail);
        return !w.empty() && w[0] == id;
    };
}

// Ignores what follows the keyword, which suits a directive that occurs once per diagram, such as
// "card". The keyword must be lower case and end in its space.
Matcher keywordMatcher(std::string_view keyword) {
    return [keyword](std::string_view t) { return keywordRest(t, keyword).has_value(); };
}

bool finite(double a, double b = 0) {
    return std::isfinite(a) && std::isfinite(b);
}

// Both ends must match in order, so a line for A->B is left alone when B->A is written. The
// fraction after the first colon is not looked at, and a line without a colon is no match.
bool isLabelPositionLine(std::string_view t, std::string_view from, std::string_view to) {
    auto rest = keywordRest(t, "labelpos ");
    if (!rest) return false;
    std::string r = trim(*rest);
    size_t colon = r.find(':');
    if (colon == std::string::npos) return false;
    auto ends = parseEdgeReference(trim(std::string_view(r).substr(0, colon)));
    return ends && ends->from == from && ends->to == to;
}

} // namespace

std::string TarloEdit::setNodePosition(std::string_view text, int64_t bodyStartLine, std::string_view id,
                                       double x, double y) {
    // Input that cannot be written as one valid line leaves the text as it was, because NaN or
    // infinity has no usable coordinate form.
    if (!finite(x, y) || id.empty() || !isSingleLineValue(id)) return std::string(text);
    return write(text, bodyStartLine,
                 "pos " + std::string(id) + " x=" + formatCoordinate(x) + " y=" + formatCoordinate(y),
                 posMatcher(id));
}

std::string TarloEdit::removeNodePosition(std::string_view text, int64_t bodyStartLine, std::string_view id) {
    return remove(text, bodyStartLine, posMatcher(id));
}

std::string TarloEdit::setBranchSide(std::string_view text, int64_t bodyStartLine, std::string_view id,
                                     BranchSide side) {
    if (id.empty() || !isSingleLineValue(id)) return std::string(text);
    std::string word = side == BranchSide::left ? "left" : "right";
    // An id may hold spaces, so the name is every word except the last, which is the side. "side
    // Big idea left" gives "Big idea", and a line with fewer than two words has no name to
    // compare.
    return write(text, bodyStartLine, "side " + std::string(id) + " " + word, [id](std::string_view t) {
        auto rest = keywordRest(t, "side ");
        if (!rest) return false;
        auto w = words(*rest);
        if (w.size() < 2) return false;
        std::string name;
        for (size_t i = 0; i + 1 < w.size(); ++i) name += (i ? " " : "") + trim(w[i]);
        return name == id;
    });
}

std::string TarloEdit::setEdgeLabelPosition(std::string_view text, int64_t bodyStartLine,
                                            std::string_view from, std::string_view to, double t) {
    if (!std::isfinite(t) || !isSingleLineValue(from) || !isSingleLineValue(to)) return std::string(text);
    // Brings the fraction into 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. Testing with <= also
    // turns negative zero into plain zero, so no minus sign can reach the text.
    double clamped = t <= 0 ? 0 : t > 1 ? 1 : t;
    std::string line =
        "labelpos " + std::string(from) + "->" + std::string(to) + ": " + formatFraction(clamped);
    return write(text, bodyStartLine, line,
                 [from, to](std::string_view trimmed) { return isLabelPositionLine(trimmed, from, to); });
}

std::string TarloEdit::setCardPosition(std::string_view text, int64_t bodyStartLine, double x, double y) {
    if (!finite(x, y)) return std::string(text);
    return write(text, bodyStartLine, "card x=" + formatCoordinate(x) + " y=" + formatCoordinate(y),
                 keywordMatcher("card "));
}

std::string TarloEdit::removeCardPosition(std::string_view text, int64_t bodyStartLine) {
    return remove(text, bodyStartLine, keywordMatcher("card "));
}

std::string TarloEdit::setTableColumnWidths(std::string_view text, int64_t bodyStartLine,
                                            const std::vector<double>& widths) {
    if (widths.empty()) return std::string(text);
    std::string line = "tablewidths";
    // All or nothing: one width that is zero, negative or not finite abandons the whole write, so
    // no partial list is stored.
    for (double width : widths) {
        if (!std::isfinite(width) || width <= 0) return std::string(text);
        line += " " + formatCoordinate(width);
    }
    // The bare keyword needs its own test, since a trimmed line has lost the trailing space that
    // "tablewidths " asks for.
    return write(text, bodyStartLine, line, [](std::string_view t) {
        return lowercased(t) == "tablewidths" || keywordRest(t, "tablewidths ").has_value();
    });
}

// Row and column are 0-based, with row 0 the first row below the separator. An absent color leaves
// the directive empty, which makes settle remove the cell's line.
std::string TarloEdit::setTableCellColor(std::string_view text, int64_t bodyStartLine, int64_t row,
                                         int64_t column, const std::optional<std::string>& color) {
    // The cast to unsigned below would wrap for a start line under 1, so that is refused first.
    if (row < 0 || column < 0 || bodyStartLine < 1) return std::string(text);
    SourceLines source(text);
    const LineViews& lines = source.lines;
    auto header = static_cast<uint64_t>(bodyStartLine - 1);
    if (header + 1 >= lines.size() || !TableParser::isTableRow(lines[header])) return std::string(text);
    std::vector<std::string> separator = TableParser::splitRow(lines[header + 1]);
    for (const std::string& cell : separator)
        if (!TableParser::isSeparatorRow(cell)) return std::string(text);
    // The header and separator must have equally many cells, and the column must be one of them.
    if (TableParser::splitRow(lines[header]).size() != separator.size() ||
        static_cast<uint64_t>(column) >= separator.size())
        return std::string(text);
    uint64_t bodyRows = 0;
    // Counts body rows up to the first line that is no table row, so a row past the end of this
    // table is refused even if another table follows.
    for (uint64_t i = header + 2; i < lines.size() && TableParser::isTableRow(lines[i]); ++i) ++bodyRows;
    if (static_cast<uint64_t>(row) >= bodyRows) return std::string(text);

    std::optional<std::string> line;
    if (color) {
        // The color must be a single word once trimmed: "light blue" is refused for its inner
        // space, and an empty value is refused too.
        std::string c = trim(*color);
        for (char32_t ch : toUtf32(c))
            if (isTrimSpace(ch) || isLineBreak(ch)) return std::string(text);
        if (c.empty()) return std::string(text);
        // The text counts from 1, so row 0 and column 2 with red give "cellstyle @1,3: red".
        line = "cellstyle @" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ": " + c;
    }
    // The matcher compares the parsed cell with the 0-based row and column. This is the one write
    // that keeps the indentation of the line it replaces.
    return settle(
        text, bodyStartLine, line,
        [row, column](std::string_view t) {
            auto rest = keywordRest(t, "cellstyle ");
            if (!rest) return false;
            auto cell = parseCellOverride(*rest);
            return cell && cell->row == row && cell->column == column;
        },
        true);
}

} // namespace tarlo
