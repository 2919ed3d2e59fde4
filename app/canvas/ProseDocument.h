#pragma once
// A heading's inline Markdown as a reader sees it, for the outline.

#include <string>
#include <string_view>

namespace tarlo {

// One line of inline Markdown (a heading's text) as a reader sees it: marks, link targets and
// raw HTML left out, entities and escapes resolved.
std::string plainInlineText(std::string_view markdown);

} // namespace tarlo
