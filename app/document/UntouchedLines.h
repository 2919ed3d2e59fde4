#pragma once
// Engine rewrites see lone carriage returns as line feeds and join a file of mixed line endings
// with one ending; the file keeps its own bytes wherever the rewrite left a line as it was.

#include <string>
#include <string_view>

namespace tarlo {

// rewritten, with every line it did not change (before and after the changed run) taken byte
// for byte from raw, and each changed line ending as the raw line it replaces did.
std::string keepingUntouchedLines(std::string_view raw, std::string_view rewritten);

} // namespace tarlo
