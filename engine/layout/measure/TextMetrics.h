#pragma once
// Text preparation shared by the layouts before a text is measured.

#include <functional>
#include <string>
#include <string_view>

namespace tarlo::TextMetrics {

// The plain text of a Markdown-marked note: heading marks, list bullets, backticks and
// asterisks removed, each line trimmed of spaces and tabs; empty lines are kept.
std::string plainText(std::string_view text);

// text as it fits width by measure: whole when it fits, else cut after its last whole word that
// fits with an ellipsis ("…"); a first word too wide is cut between its characters; an
// ellipsis alone where no character fits.
std::string shortenAtWord(std::string_view text, double width,
                          const std::function<double(std::string_view)>& measure);

} // namespace tarlo::TextMetrics
