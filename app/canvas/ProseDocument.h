#pragma once
// A prose block's Markdown (CommonMark with the GitHub extensions) as a QTextDocument laid out
// on the diagram fonts' 72-dpi device, so one unit is one logical pixel. It loads no resources:
// an image or stylesheet a prose block names is never read.

#include "app/theme/ColorScheme.h"

#include <QTextDocument>

#include <memory>
#include <string>
#include <string_view>

namespace tarlo {

// The Markdown as HTML; raw HTML in the source is left out.
std::string proseHtml(std::string_view markdown);

// One line of inline Markdown (a heading's text) as a reader sees it: marks, link targets and
// raw HTML left out, entities and escapes resolved.
std::string plainInlineText(std::string_view markdown);

std::unique_ptr<QTextDocument> makeProseDocument(std::string_view markdown, ColorScheme scheme, double width);

} // namespace tarlo
