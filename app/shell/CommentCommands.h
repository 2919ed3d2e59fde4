#pragma once
// The "comment" control commands: list, add, delete, resolve, reopen and reply, on the document
// the request names ("doc") whatever the window shows, else on the shown document.

#include "app/shell/WindowAgent.h"
#include "engine/text/Json.h"

#include <optional>
#include <string>

namespace tarlo {

class CommentStore;

namespace CommentCommands {

// The reply; members it holds as raw JSON text (a list of 10^5 comments is not built as values)
// go to `raw`, to be written after the others.
Json run(const Json& request, WindowAgent& agent, WindowAgentRegistry& agents, std::string& raw);

// The comments of a store as a JSON array, by number: resolved ones only when asked for.
std::string commentsArray(const CommentStore& store, const TarloDocument& document, const std::string& path,
                          bool resolvedToo);

} // namespace CommentCommands

} // namespace tarlo
