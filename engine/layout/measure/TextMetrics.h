#pragma once
// Text preparation shared by the layouts before a text is measured.

#include <string>
#include <string_view>

namespace tarlo::TextMetrics {

// The plain text of a Markdown-marked note: heading marks, list bullets, backticks and
// asterisks removed, each line trimmed of spaces and tabs; empty lines are kept.
std::string plainText(std::string_view text);

} // namespace tarlo::TextMetrics
