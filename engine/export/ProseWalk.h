#pragma once
// One walk over a prose block's Markdown (CommonMark with the GitHub extensions) that yields its
// rendered characters run by run. The rendered projection and the app's styled prose both read
// it, so they agree on the text character for character.

#include "engine/export/ProseAnchorProjection.h"

#include <functional>
#include <string_view>
#include <vector>

struct cmark_node;
struct cmark_parser;

namespace tarlo {

struct ProseWalkRun {
    std::string_view chars;
    // The blocks holding the run, outermost first; the last is the innermost.
    const std::vector<cmark_node*>& blocks;
    // The node the characters come from (text, code, a break) or the code block itself.
    cmark_node* node;
    // The element whose style the characters take: equal for neighbours with the same attributes.
    cmark_node* style;
    // Lines of the block's Markdown; absent for breaks.
    std::optional<LineRange> lines;
};

// Attaches the GitHub extensions every reading of prose uses: tables, strikethrough, autolinks,
// task lists and the tag filter.
void attachProseExtensions(cmark_parser* parser);

// Walks the parsed Markdown; false (and no run) when it is not UTF-8 or does not parse.
bool walkProse(std::string_view markdown, const std::function<void(const ProseWalkRun&)>& visit);

// A task-list item's state as the parser read it; nothing for any other node.
std::optional<bool> proseTaskChecked(cmark_node* item);

} // namespace tarlo
