#pragma once
// Inline Markdown of table cells and headers: strong, emphasis, code, strikethrough and link
// text as format ranges over the plain characters, and the same from the inline HTML tags that
// carry them ("<b>", "<em>", "<code>", "<del>" and kin; "<br>" is a space). Block syntax
// ("# x", "- x") and other HTML stay literal; spaces and line breaks stay as typed. Results are cached (2048
// texts).

#include <QList>
#include <QString>
#include <QTextLayout>

#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct InlineText {
    QString text;                            // the characters shown
    QList<QTextLayout::FormatRange> formats; // bold, italic, code, strike, link runs
    bool operator==(const InlineText& o) const { return text == o.text && formats == o.formats; }
};

namespace MarkdownTableInlineText {

// The inline form of source, from the cache when it was asked before.
InlineText attributed(std::string_view source);

// The uncached parse (for tests and the cache).
InlineText parse(std::string_view source);

// The destinations of the links in a cell's inline Markdown, in order, read as CommonMark reads
// them (balanced parentheses kept, escapes and entities resolved); autolinks included.
std::vector<std::string> linkDestinations(std::string_view source);

} // namespace MarkdownTableInlineText

} // namespace tarlo
