/*
 * Holds the constants of every text style and the default behaviour of the measuring interface. A
 * MeasuredFont value is used directly as an index into the style table, both at run time and in
 * the compile-time checks that tie some styles to the drawing table. The default lines gets its
 * widths from the one-line size that a concrete measurer supplies.
 */
#include "engine/layout/measure/TextMeasuring.h"

#include "engine/model/DrawingTable.h"

#include <array>

namespace tarlo {

namespace {

// Line height is ceil(1.3 x size); the average character width is 0.52 x size, 0.6 x size for
// the code font.
constexpr std::array<FontStyle, kMeasuredFontCount> kStyles{{
    {false, 13, 0.23, 20, 8, 17, 6.76},    // nodeBody
    {false, 11, 0, 20, 4, 15, 5.72},       // nodeCaption
    {false, 12, 0.23, 12, 12, 16, 6.24},   // actor
    {false, 11, 0.23, 12, 4, 15, 5.72},    // edgeLabel
    {false, 11, 0, 12, 4, 15, 5.72},       // edgeLabelPlain
    {false, 11, 0, 16, 16, 15, 5.72},      // noteBody
    {true, 11, 0, 16, 4, 15, 6.6},         // classMember
    {false, 16, 0.4, 28, 16, 21, 8.32},    // mindMapRoot
    {false, 14.5, 0.23, 24, 14, 19, 7.54}, // mindMapBranch
    {false, 12.5, 0, 24, 14, 17, 6.5},     // mindMapLeaf
    {false, 12.5, 0.23, 24, 16, 17, 6.5},  // tableHeader
    {false, 12.5, 0, 24, 14, 17, 6.5},     // tableCell
    {true, 12, 0, 0, 7, 16, 7.2},          // diffCode
    {false, 10, 0.4, 0, 0, 13, 5.2},       // fragmentKeyword
    {false, 10, 0, 0, 0, 13, 5.2},         // fragmentLabel
    {false, 11, 0.3, 0, 0, 15, 5.72},      // groupLabel
    {false, 11, 0.3, 0, 0, 15, 5.72},      // bandLabel
    {false, 9, 0, 0, 0, 12, 4.68},         // bandCaption
    {false, 9, 0.3, 0, 0, 12, 4.68},       // messageNumber
    {false, 13, 0.3, 0, 0, 17, 6.76},      // memberHeader
    {false, 13, 0.3, 0, 0, 17, 6.76},      // diagramTitle
    {false, 11, 0, 0, 0, 15, 5.72},        // diagramSubtitle
}};

// The page sets these texts by the shared drawing table; the image by the fonts above.
constexpr const FontStyle& styleOf(MeasuredFont font) {
    // Rows must stand in the order of the enumerators. A surplus row fails to compile, but a
    // missing one is filled with zeros. Being constexpr, this lookup can serve the assertions
    // below.
    return kStyles[static_cast<size_t>(font)];
}
static_assert(styleOf(MeasuredFont::edgeLabelPlain).size == drawing::chipTextSize &&
              styleOf(MeasuredFont::edgeLabelPlain).padWidth == drawing::chipPadWidth &&
              styleOf(MeasuredFont::edgeLabelPlain).padHeight == drawing::chipPadHeight &&
              styleOf(MeasuredFont::edgeLabelPlain).lineHeight == drawing::chipLineHeight);
// Only text size and line height are tied here; the note's padding is not compared.
static_assert(styleOf(MeasuredFont::noteBody).size == drawing::noteTextSize &&
              styleOf(MeasuredFont::noteBody).lineHeight == drawing::noteLineHeight);
static_assert(styleOf(MeasuredFont::fragmentKeyword).size == drawing::frameKeywordSize &&
              styleOf(MeasuredFont::fragmentLabel).size == drawing::frameCaptionSize);

} // namespace

const FontStyle& fontStyle(MeasuredFont font) {
    return kStyles[static_cast<size_t>(font)];
}

// Thresholds run from high to low because each accepts everything above it; a trait between two
// steps takes the lower one, so 0.35 gives 600.
int fontWeight(const FontStyle& style) {
    if (style.monospaced) return 400;
    return style.weightTrait >= 0.4   ? 700
           : style.weightTrait >= 0.3 ? 600
           : style.weightTrait > 0    ? 500
                                      : 400;
}

double TextMeasuring::lineHeight(MeasuredFont font) const {
    return fontStyle(font).lineHeight;
}

// Ignores the width limit and returns at least one line: empty text gives one empty line, and
// "a\n" gives [0, 1) and [2, 2).
std::vector<TextLine> TextMeasuring::lines(std::string_view text, MeasuredFont font, double) const {
    std::vector<TextLine> out;
    size_t pos = 0;
    while (true) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        // Drops the carriage return of a CRLF ending. Only end moves, not nl, so the next line
        // still starts after the feed: "ab\r\ncd" gives [0, 2) and [4, 6). The end > pos test
        // keeps the look-back inside the line.
        if (end > pos && text[end - 1] == '\r') --end;
        // The one-line size includes padding, which a TextLine must not, so it is taken off again.
        // An empty line is 0 wide without being measured.
        double width =
            end > pos ? size(text.substr(pos, end - pos), font).width - fontStyle(font).padWidth : 0;
        out.push_back({pos, end, width});
        // Tested after the push, so the last line, which has no feed, is kept.
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

} // namespace tarlo
