#pragma once
// Text preparation shared by the layouts before a text is measured.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarlo::TextMetrics {

// The plain text of a Markdown-marked note: heading marks, list bullets, backticks and
// asterisks removed, each line trimmed of spaces and tabs; empty lines are kept.
std::string plainText(std::string_view text);

// text cut after its last whole word that fits width by measure, with an ellipsis ("…"); none
// when not even the first word fits. Words end at spaces and before the dots, slashes, colons and
// hyphens of a dotted or joined name ("Company.Engineering…").
std::optional<std::string> wholeWordsThatFit(std::string_view text, double width,
                                             const std::function<double(std::string_view)>& measure);

// text as it fits width by measure: whole when it fits, else its whole words that fit; a first
// word too wide is cut between its characters; an ellipsis alone where no character fits.
std::string shortenAtWord(std::string_view text, double width,
                          const std::function<double(std::string_view)>& measure);

} // namespace tarlo::TextMetrics
