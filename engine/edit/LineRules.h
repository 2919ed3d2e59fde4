#pragma once
// Line tests the source editors share.

#include <string_view>

namespace tarlo {

// A blank line, or one whose trimmed text starts with "%%".
bool isBlankOrCommentLine(std::string_view line);
// A value that can stand inside one source line: it holds no carriage return or line feed.
bool isSingleLineValue(std::string_view value);

} // namespace tarlo
