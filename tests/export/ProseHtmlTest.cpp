/*
 * Pins down, byte for byte, the HTML that proseHtml makes from Markdown and the plain text that
 * htmlText makes from raw HTML. The Markdown cases sit in one table whose rows feed a single
 * parameterised test, so each row runs and fails as a test of its own. The plain-text cases run in
 * a loop inside one ordinary test, which also checks isLineBreakTag. The cases share no state and
 * may run in any order.
 */
#include "engine/export/ProseHtml.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Holds plain pointers, so the texts must outlive the test run; the string literals used below do.
// A zero byte inside a text would end it early, since a const char* carries no length.
struct HtmlCase {
    // Becomes the last part of the test's name through the lambda that closes the table, so
    // GoogleTest needs it unique within the table and made of letters, digits or underscores,
    // without spaces.
    const char* name;
    // Some inputs end without a line feed on purpose: the fence case stops at "more" with its
    // fence still open, and the expected code block ends in "more", a line feed and the closing
    // tags.
    const char* markdown;
    // The whole expected output, line feeds between block tags included. Neighbouring literals
    // join into one string at compile time, so a break in the middle of a tag means nothing.
    const char* html;
};

// Adds no members or set-up of its own; it ties the test body to the table, and both must name
// this same class.
class ProseHtmlCases : public ::testing::TestWithParam<HtmlCase> {};

// Runs once per row, under a name such as ProseHtml/ProseHtmlCases.Reads/CommentHidden, which a
// GoogleTest filter can pick out.
TEST_P(ProseHtmlCases, Reads) {
    // Exact equality also fixes how signs are escaped: typed "<=>" becomes "&lt;=&gt;", while a
    // filtered script tag has only its opening sign replaced and keeps a bare ">".
    EXPECT_EQ(proseHtml(GetParam().markdown), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    ProseHtml, ProseHtmlCases,
    ::testing::Values(
        HtmlCase{"NestedListsAndQuotes", "- a\n  - b\n\n> q\n> > r\n",
                 "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>\n<blockquote>\n<p>q</"
                 "p>\n<blockquote>\n<p>r</p>\n"
                 "</blockquote>\n</blockquote>\n"},
        HtmlCase{"SecondParagraphUnderItsItem", "1. one\n\n   more\n",
                 "<ol>\n<li>\n<p>one</p>\n<p>more</p>\n</li>\n</ol>\n"},
        HtmlCase{"RuleAndTypedSigns", "***\n\na <=> b -- c\n", "<hr />\n<p>a &lt;=&gt; b -- c</p>\n"},
        HtmlCase{
            "TableAlignment", "| a | b |\n|:--|--:|\n| 1 | 2 |\n",
            "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n"
            "<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td "
            "align=\"right\">2</td>\n</tr>\n</tbody>\n</table>\n"},
        HtmlCase{"FenceHoldsAScriptEndAsText", "```js\"x\n</script>\nmore",
                 "<pre><code class=\"language-js&quot;x\">&lt;/script&gt;\nmore\n</code></pre>\n"},
        HtmlCase{"TaskListAndStrikethrough", "- [x] done ~~old~~\n- [ ] todo\n",
                 "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done <del>old</del></li>\n"
                 "<li><input type=\"checkbox\" disabled=\"\" /> todo</li>\n</ul>\n"},
        HtmlCase{"ReferenceLinkAndAutolink", "[x][r] and www.e.test\n\n[r]: https://r.test/ \"T\"\n",
                 "<p><a href=\"https://r.test/\" title=\"T\">x</a> and <a "
                 "href=\"http://www.e.test\">www.e.test</a></p>\n"},
        HtmlCase{"ScriptLinkLosesItsAddress", "[x](javascript:alert(1)) [y](JaVa\tScRiPt:x)",
                 "<p><a>x</a> [y](JaVa\tScRiPt:x)</p>\n"},
        HtmlCase{"DetailsAndKeptInlineTags",
                 "<details open onclick=\"x()\"><summary>More</summary>\n\nText <kbd>K</kbd>\n\n</details>\n",
                 "<details open><summary>More</summary>\n<p>Text <kbd>K</kbd></p>\n</details>\n"},
        HtmlCase{"UnknownTagsKeepTheirText",
                 "<div style=\"x\"><font color=red>kept</font> <blink>too</blink></div>\n",
                 "<div>kept too</div>\n"},
        HtmlCase{"TagFilterShowsScriptAsText", "<script>alert(1)</script>\n",
                 "&lt;script>alert(1)&lt;/script>\n"},
        HtmlCase{"CommentHidden", "a <!-- note --> b\n", "<p>a  b</p>\n"},
        HtmlCase{"HandlersAndStylesGo", "<img src=\"a.png\" onerror=\"x()\" style=\"y\" alt=\"A\">\n",
                 "<img src=\"a.png\" alt=\"A\">\n"},
        HtmlCase{
            "ReferencesCannotHideAScheme",
            "<a href=\"jav&#x61;script:x\">1</a><a href=\"javascript&#58x\">2</a><a href=\"x&colon;y\">3</a>"
            "<a href=\"f&ouml;o.md\">4</a>\n",
            "<p><a>1</a><a>2</a><a>3</a><a href=\"f&ouml;o.md\">4</a></p>\n"},
        HtmlCase{"OnlyWebAndMailLinks",
                 "<a href=\"https://e.test\">1</a><a href=\"mailto:a@b.test\">2</a><a "
                 "href=\"data:text/html,x\">3</a>"
                 "<img src=\"mailto:a@b.test\"><a href=\"#part\">4</a>\n",
                 "<p><a href=\"https://e.test\">1</a><a href=\"mailto:a@b.test\">2</a><a>3</a><img><a "
                 "href=\"#part\">4</a></p>\n"},
        HtmlCase{"OnlyTheTaskBoxOfInputs", "<input type=\"text\" value=\"v\"><input type=checkbox checked>\n",
                 "<p><input type=\"checkbox\" checked disabled=\"\"></p>\n"},
        HtmlCase{"AttributeQuotesStayInside", "<span title='a\"><img src=x onerror=y>'>t</span>\n",
                 "<p><span title=\"a&quot;&gt;&lt;img src=x onerror=y&gt;\">t</span></p>\n"},
        HtmlCase{"UnfinishedTagIsText", "<div id=\"x\n*hi*\n", "&lt;div id=\"x\n*hi*\n"},
        HtmlCase{"HeadingAnchorsAsGitHubMakesThem",
                 "# Install it!\n\n## Install it\n\n### `tarlo` \xe2\x80\x94 CLI\n",
                 "<h1 id=\"user-content-install-it\">Install it!</h1>\n<h2 "
                 "id=\"user-content-install-it-1\">Install it</h2>\n"
                 "<h3 id=\"user-content-tarlo--cli\"><code>tarlo</code> \xe2\x80\x94 CLI</h3>\n"},
        HtmlCase{"RawIdsCannotTakeThePagesNames", "<div id=\"tarlo\" class=\"markdown-alert evil\">x</div>\n",
                 "<div id=\"user-content-tarlo\">x</div>\n"},
        HtmlCase{"AlertIsACallout", "> [!WARNING]\n> Back up *first*.\n\n> [!note] one\n",
                 "<div class=\"markdown-alert markdown-alert-warning\">\n<p "
                 "class=\"markdown-alert-title\">Warning</p>\n<p>Back up <em>first</em>.</p>\n</div>\n"
                 "<blockquote>\n<p>[!note] one</p>\n</blockquote>\n"},
        HtmlCase{
            "FootnotesWithLinksBack", "Text[^a].\n\n[^a]: The note.\n",
            "<p>Text<sup class=\"footnote-ref\"><a href=\"#fn-a\" "
            "id=\"user-content-fnref-a\">1</a></sup>.</p>\n"
            "<section class=\"footnotes\">\n<ol>\n<li id=\"user-content-fn-a\">\n<p>The note. <a "
            "href=\"#fnref-a\" class=\"footnote-backref\">\xe2\x86\xa9</a></p>\n</li>\n</ol>\n</section>\n"}),
    [](const ::testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

// The cases show spaces and line feeds inside a block shrinking to one space, table cells parted
// by a space, and rows, or a summary and its body, by a line feed. Comments vanish, references are
// decoded, and a "<" followed by "=" stays text.
TEST(ProseHtml, TextOfRawHtmlIsWhatABrowserShows) {
    // Raw HTML first, expected text second. In the last pair only the script tags go, and what
    // stood between them stays as text.
    const std::pair<const char*, const char*> cases[] = {
        {"<div>\n  a <b>b</b>\n  c\n</div>", "a b c"},
        {"<details><summary>S</summary>body</details>", "S\nbody"},
        {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", "1 2\n3"},
        {"<!-- hidden --><p>x &lt; y &#38; z</p>", "x < y & z"},
        {"a <= b", "a <= b"},
        {"<script>gone()</script>", "gone()"},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed input tells which pair failed,
    // since every pair reports the same source line.
    for (auto [html, text] : cases) EXPECT_EQ(htmlText(html), text) << html;
    // Letter case and a closing slash make no difference to the answer.
    EXPECT_TRUE(isLineBreakTag("<br>"));
    EXPECT_TRUE(isLineBreakTag("<BR />"));
    // The whole string has to be the tag: text after it, or the closing form, gives false.
    EXPECT_FALSE(isLineBreakTag("<br> x"));
    EXPECT_FALSE(isLineBreakTag("</br>"));
}

} // namespace
} // namespace tarlo
