#include "engine/export/CodeHighlight.h"
#include "engine/export/ProseHtml.h"

#include <gtest/gtest.h>

#include <string>

namespace tarlo {
namespace {

// The text of each coloured span with its token's name.
std::vector<std::pair<std::string, std::string>> tokens(std::string_view code, std::string_view language) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CodeSpan& s : highlightCode(code, language))
        out.emplace_back(std::string(code.substr(s.begin, s.end - s.begin)),
                         std::string(codeTokenName(s.token)));
    return out;
}

TEST(CodeHighlight, ColoursByTheFencesLanguage) {
    using Tokens = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(tokens("int x = 42; // six\nreturn \"s\";", "cpp"), (Tokens{{"int", "type"},
                                                                          {"42", "number"},
                                                                          {"// six", "comment"},
                                                                          {"return", "keyword"},
                                                                          {"\"s\"", "string"}}));
    EXPECT_EQ(tokens("def f():\n    # note\n    pass", "python {.line-numbers}"),
              (Tokens{{"def", "keyword"}, {"f", "function"}, {"# note", "comment"}, {"pass", "keyword"}}));
    EXPECT_EQ(tokens("{\"a\": 1}", "JSON"), (Tokens{{"\"a\"", "variable"}, {"1", "number"}}));
    // Unknown, hostile or missing languages leave the code plain.
    for (const char* language : {"klingon", "../../etc/passwd", "", "c++;rm"})
        EXPECT_TRUE(highlightCode("int x;", language).empty()) << language;
}

TEST(CodeHighlight, ThePageWritesEachTokenInItsSpan) {
    EXPECT_EQ(proseHtml("```cpp\nif (a < b) return;\n```\n"),
              "<pre><code class=\"language-cpp\"><span class=\"tok-keyword\">if</span> (a &lt; b) "
              "<span class=\"tok-keyword\">return</span>;\n</code></pre>\n");
    EXPECT_EQ(proseHtml("```klingon\nif\n```\n"),
              "<pre><code class=\"language-klingon\">if\n</code></pre>\n");
}

} // namespace
} // namespace tarlo
