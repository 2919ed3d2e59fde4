/*
 * Estimates text sizes from grapheme counts and the constants of each style, so no font is read.
 * The wrapping size and lines run the same greedy loop over line feeds and words; their break test
 * and word widths must change together, or a text would be drawn with other lines than were
 * measured.
 */
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include "engine/text/Text.h"

#include <algorithm>

namespace tarlo {

Size HeuristicTextMeasurer::size(std::string_view text, MeasuredFont font) const {
    const FontStyle& style = fontStyle(font);
    size_t longest = 0, lines = 0;
    for (std::string_view piece : split(text, '\n', false)) {
        longest = std::max(longest, graphemeCount(piece));
        ++lines;
    }
    double factor = style.monospaced ? 0.6 : 0.52;
    double width = double(longest) * style.size * factor + style.padWidth;
    // Text that yields no piece still takes one line. Ten graphemes in nodeBody measure 10 x 13 x
    // 0.52 + 20 = 87.6 by 17 + 8 = 25.
    double height = double(std::max<size_t>(lines, 1)) * style.lineHeight + style.padHeight;
    return {std::max(width, style.padWidth), std::max(height, style.padHeight)};
}

Size HeuristicTextMeasurer::size(std::string_view text, MeasuredFont font, double maxWidth) const {
    const FontStyle& style = fontStyle(font);
    // With 1.0 as the first argument a NaN maxWidth also gives 1, since the comparison is false.
    double limit = std::max(1.0, maxWidth);
    double c = style.averageCharWidth;
    double widest = 0;
    size_t lines = 0;
    for (std::string_view piece : split(text, '\n', false)) {
        double cur = 0;
        for (std::string_view word : split(piece, ' ')) {
            // The added 1 stands for the space after the word, counted for the last word too: four
            // graphemes in nodeBody take 5 x 6.76 = 33.8.
            double w = double(graphemeCount(word) + 1) * c;
            // Without cur > 0, a first word wider than the limit would leave an empty line before
            // it.
            if (cur > 0 && cur + w > limit) {
                ++lines;
                widest = std::max(widest, cur);
                cur = w;
            } else {
                cur += w;
            }
        }
        ++lines;
        widest = std::max(widest, cur);
    }
    // The limit applies to the text alone; padding comes on top.
    return {std::min(limit, widest) + style.padWidth,
            double(std::max<size_t>(lines, 1)) * style.lineHeight + style.padHeight};
}

std::vector<TextLine> HeuristicTextMeasurer::lines(std::string_view text, MeasuredFont font,
                                                   double maxWidth) const {
    double limit = std::max(1.0, maxWidth);
    double c = fontStyle(font).averageCharWidth;
    std::vector<TextLine> out;
    // Works only while split returns views into text's own bytes.
    auto offset = [&](std::string_view part) { return size_t(part.data() - text.data()); };
    for (std::string_view piece : split(text, '\n', false)) {
        double cur = 0;
        size_t begin = offset(piece), end = begin;
        for (std::string_view word : split(piece, ' ')) {
            double w = double(graphemeCount(word) + 1) * c;
            if (cur > 0 && cur + w > limit) {
                // Here end is still that of the previous word, so the space at the break stays
                // outside: "aaaa bbbb" in nodeBody at 60 gives [0, 4) and [5, 9).
                out.push_back({begin, end, std::min(limit, cur)});
                begin = offset(word);
                cur = w;
            } else {
                cur += w;
            }
            end = offset(word) + word.size();
        }
        out.push_back({begin, end, std::min(limit, cur)});
    }
    return out;
}

} // namespace tarlo
