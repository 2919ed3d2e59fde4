#pragma once
// The rendered text of one prose block (Markdown without its markup), with the source lines each
// stretch of it comes from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// Half-open range of character (grapheme) offsets.
struct CharRange {
    int64_t lower = 0;
    int64_t upper = 0;
    bool operator==(const CharRange&) const = default;
};

// Closed range of 1-based line numbers.
struct LineRange {
    int64_t first = 1;
    int64_t last = 1;
    bool operator==(const LineRange&) const = default;
};

struct ProseRenderedProjection {
    struct Segment {
        CharRange range{};
        // Lines of the block's Markdown text; absent for inserted line breaks.
        std::optional<LineRange> lines{};
        bool operator==(const Segment&) const = default;
    };

    std::string text{};
    std::vector<Segment> segments{};
    // The rendered range of each innermost Markdown block (paragraph, heading, item, cell), in
    // order; the newline between two is in neither.
    std::vector<CharRange> blocks{};

    bool operator==(const ProseRenderedProjection&) const = default;

    // The projection of a block's Markdown; the plain projection when it cannot be parsed.
    static ProseRenderedProjection render(std::string_view markdown);
    // The text as is, one segment per line and per line break.
    static ProseRenderedProjection plain(std::string_view text);
    // Block-relative lines of the segments a rendered range touches (1…1 when none does).
    LineRange sourceLines(CharRange rendered) const;
};

} // namespace tarlo
