/*
 * Forwards Markdown text to the scanner, loading it from a path first when asked, and lets a
 * source target find its own line.
 */
#include "engine/parse/Tarlo.h"

#include "engine/io/FileIO.h"
#include "engine/parse/MarkdownScanner.h"

namespace tarlo {

TarloDocument Tarlo::parse(std::string_view text) {
    return MarkdownScanner::parse(text);
}

TarloDocument Tarlo::parseContentsOf(const std::string& path) {
    return parse(readUtf8File(path));
}

std::optional<int64_t> Tarlo::sourceLines(const SourceTarget& target, const Diagram& diagram) {
    return target.sourceLine(diagram);
}

} // namespace tarlo
