/*
 * Both overloads scan through the same cache, so a pass through either can reuse diagrams parsed
 * by the other.
 */
#include "engine/parse/IncrementalParser.h"

#include "engine/parse/MarkdownScanner.h"

namespace tarlo {

TarloDocument IncrementalParser::parse(std::string_view text) {
    return MarkdownScanner::parse(text, &cache_);
}

TarloDocument IncrementalParser::parse(std::shared_ptr<const std::string> text) {
    return MarkdownScanner::parse(std::move(text), &cache_);
}

} // namespace tarlo
