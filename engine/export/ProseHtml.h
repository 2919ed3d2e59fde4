#pragma once
// The HTML a prose block shows on the page: its one CommonMark reading with the GitHub
// extensions. Raw HTML keeps only tags and attributes that can neither run, load nor link
// anywhere unsafe; any other tag is left out and its content kept, so no text is lost.

#include <string>
#include <string_view>

namespace tarlo {

class PageReferences;

// Headings carry GitHub's anchors (ids "user-content-" and the anchor), the five GitHub alerts are
// callouts and footnotes a section of notes with links back. With a page, links and pictures are
// written as the page reaches them and the anchors count the document's headings so far.
std::string proseHtml(std::string_view markdown, PageReferences* page = nullptr);

// HTML narrowed to the allowed tags and attributes: links only to http(s), mailto, the document
// or the repository; comments hidden; any "<" that starts no tag escaped. With a page, a picture
// of the repository is embedded.
std::string safeProseHtml(std::string_view html, PageReferences* page = nullptr);

// The text a reader sees of raw HTML: its tags, comments and declarations left out, a line break
// for each block tag and "<br>", the common character references decoded.
std::string htmlText(std::string_view html);
// Whether raw inline HTML is a "<br>" tag.
bool isLineBreakTag(std::string_view html);

} // namespace tarlo
