#pragma once
// Turns the text of a document into its frontmatter and its ordered prose, image and diagram
// blocks: fences go to kind dispatch, companion blocks to the diagram above, prose to paragraphs,
// images and promoted pipe tables.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/TarloDocument.h"

namespace tarlo {

class DiagramParseCache;

// An opening fence: its backtick count (at least 3) and its info, trimmed and lower-cased.
struct FenceOpener {
    int64_t backticks = 0;
    std::string info;
};

// An image standing on its own line.
struct ImageLine {
    std::string alt;
    std::string src;
};

namespace MarkdownScanner {

// The whole document; with a cache, one scan is one pass of it. Never fails.
TarloDocument parse(std::string_view text, DiagramParseCache* cache = nullptr);
// The same, its prose blocks pointing into the shared text rather than copying their parts.
TarloDocument parse(std::shared_ptr<const std::string> text, DiagramParseCache* cache = nullptr);
// Reads a fence opener from an already trimmed line ("~~~" opens no fence).
std::optional<FenceOpener> fenceOpener(std::string_view trimmedLine);
// Whether a line opens or closes a fence: at most three leading spaces or tabs, then an opener.
std::optional<FenceOpener> fenceLine(std::string_view line);
// The prose, image and promoted-table blocks of a run of prose lines and their line numbers.
std::vector<DocBlock> buildProseBlocks(const std::vector<std::string>& lines,
                                       const std::vector<int64_t>& lineNumbers,
                                       DiagramParseCache* cache = nullptr);
// Reads "![alt](src)" standing alone on a line.
std::optional<ImageLine> parseImageLine(std::string_view line);
// Reads a prose position comment "<!-- tarlo: pos x=<x> y=<y> -->".
std::optional<Point> parseCardPosition(std::string_view line);
// A prose text without its leading position comment (and the blank lines after it), and the point.
std::pair<std::string, std::optional<Point>> splitPositionComment(std::string_view text);

} // namespace MarkdownScanner

} // namespace tarlo
