// Rewrites the bracketed coordinates of one quadrant chart point in the diagram body.

#include <cmath>

#include "engine/edit/EditSupport.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

// Rewrites the first body line whose unquoted label equals the given one; later lines with the
// same label stay as they are. The text comes back unchanged when a coordinate is not finite, the
// closing fence is not found or no label matches.
std::string TarloEdit::moveQuadrantPoint(std::string_view text, int64_t bodyStartLine, std::string_view label,
                                         double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::string(text);
    SourceLines source(text);
    std::optional<size_t> start = lineIndex(source.lines, bodyStartLine);
    if (!start) return std::string(text);
    std::optional<size_t> end = closingFenceIndex(source.lines, static_cast<int64_t>(*start));
    if (!end || *end == *start) return std::string(text);
    for (size_t i = *start; i < *end; ++i) {
        std::string_view line = source.lines[i];
        std::string t = trim(line);
        size_t colon = t.find(':'), open = t.find('[');
        // The label ends at the first colon, so a line whose bracket opens before that colon is
        // not a point.
        if (colon == std::string::npos || open == std::string::npos || t.find(']') == std::string::npos ||
            colon > open)
            continue;
        if (unquote(std::string_view(t).substr(0, colon)) != label) continue;
        // The brackets are looked up again in the untrimmed line, because offsets in t are short
        // by the indentation. Slicing the original line keeps its indentation and whatever follows
        // the bracket.
        size_t first = line.find('['), last = line.rfind(']');
        if (first == std::string_view::npos || last == std::string_view::npos || first > last)
            return std::string(text);
        source.lines[i] = source.own(std::string(line.substr(0, first)) + "[" + formatCoordinate(x) + ", " +
                                     formatCoordinate(y) + "]" + std::string(line.substr(last + 1)));
        return source.result();
    }
    return std::string(text);
}

} // namespace tarlo
