#include "engine/export/ProseHtml.h"
#include "engine/export/ScriptDigest.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>

using namespace tarlo;

namespace {

TarloExportDocument exportOf(const std::string& text) {
    HeuristicTextMeasurer measurer;
    return TarloExportDocument::make(text, LayoutConfig::defaults(), std::nullopt, measurer);
}

constexpr std::string_view kDataOpen = "<script id=\"tarlo-doc\" type=\"application/json\">";

// The text of the page's data element.
std::string dataJson(const std::string& page) {
    size_t open = page.find(kDataOpen);
    EXPECT_NE(open, std::string::npos);
    size_t from = open + kDataOpen.size();
    return page.substr(from, page.find("</script>", from) - from);
}

TEST(HTMLExporterTest, TitleFromFrontmatter) {
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::string shown;
    } cases[] = {
        {"none", std::nullopt, "Tarlo document"},
        {"blank", " \t\n ", "Tarlo document"},
        {"escaped", "A & <B> \"C\" 'd'", "A &amp; &lt;B&gt; &quot;C&quot; 'd'"},
        {"entity", "x &amp; y", "x &amp;amp; y"},
        {"spaces kept", "  padded  ", "  padded  "},
    };
    for (const auto& c : cases) {
        TarloExportDocument document = exportOf("Hi\n");
        if (c.title) document.frontmatter["title"] = *c.title;
        std::string page = TarloHTMLExporter::html(document);
        EXPECT_NE(page.find("\n  <title>" + c.shown + "</title>\n"), std::string::npos) << c.name;
    }
    std::string parsed = TarloHTMLExporter::html(exportOf("---\ntitle: A & <B> \"C\" 'd'\n---\nHi\n"));
    EXPECT_NE(parsed.find("<title>A &amp; &lt;B&gt; &quot;C&quot; 'd'</title>"), std::string::npos);
}

TEST(HTMLExporterTest, PageIsTheTemplateAroundJsonAndRenderer) {
    TarloExportDocument document = exportOf("# Plan\n\n```mermaid\nflowchart LR\nA --> B\n```\n");
    std::string page = TarloHTMLExporter::html(document);
    EXPECT_EQ(page.rfind("<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_TRUE(page.ends_with("\n  </script>\n</body>\n</html>"));
    std::string_view renderer = TarloHTMLExporter::rendererText();
    ASSERT_FALSE(renderer.empty());
    EXPECT_EQ(renderer.back(), '\n');
    std::string embedded = "</script>\n  <script>" + std::string(renderer) + "</script>\n  <script>\n";
    EXPECT_NE(page.find(embedded), std::string::npos);
    std::string json = dataJson(page);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    // The page's document carries each prose block as read by the engine besides its text.
    TarloExportDocument shown = document;
    for (TarloExportBlock& block : shown.blocks)
        if (auto* prose = std::get_if<TarloExportProse>(&block.content)) prose->html = proseHtml(prose->text);
    EXPECT_EQ(shown.blocks[0].prose()->html, "<h1 id=\"user-content-plan\">Plan</h1>\n");
    EXPECT_EQ(json, writeJson(Json(shown), {.sortedKeys = true, .escapeSlash = true}));
}

TEST(HTMLExporterTest, ScriptHashesAreStandardSha256) {
    struct Case {
        const char* name;
        std::string text;
        const char* source;
    } cases[] = {
        {"empty", "", "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "abc", "sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {"56 bytes: padding spills into a second block",
         "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "sha256-JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
        {"many blocks", std::string(1000, 'a'), "sha256-Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
    };
    for (const Case& c : cases) EXPECT_EQ(scriptHashSource(c.text), c.source) << c.name;
}

TEST(HTMLExporterTest, PolicyAllowsExactlyThePagesOwnScriptsAndNoFetching) {
    std::string page = TarloHTMLExporter::html(exportOf("# Plan\n"));
    const std::string open = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    size_t at = page.find(open);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, page.find("<script")) << "the policy comes before every script";
    at += open.size();
    std::string policy = page.substr(at, page.find('"', at) - at);
    std::string scripts;
    for (size_t from = page.find("<script>"); from != std::string::npos; from = page.find("<script>", from)) {
        from += 8;
        std::string body = page.substr(from, page.find("</script>", from) - from);
        scripts += (scripts.empty() ? "'" : " '") + scriptHashSource(body) + "'";
    }
    EXPECT_NE(policy.find("script-src " + scripts + ";"), std::string::npos) << policy;
    for (const char* rule : {"default-src 'none'", "img-src data:", "connect-src 'none'"})
        EXPECT_NE(policy.find(rule), std::string::npos) << rule;
    size_t unsafe = policy.find("'unsafe");
    EXPECT_EQ(unsafe, policy.find("style-src 'unsafe-inline';") + 10) << "only styles may be inline";
    EXPECT_EQ(policy.find("'unsafe", unsafe + 1), std::string::npos);
}

TEST(HTMLExporterTest, DocumentTextCannotEndTheDataElement) {
    const std::string prose = "a </script> b </SCRIPT> <!--<script>alert(1)</script>--> c/d";
    TarloExportDocument document = exportOf(prose + "\n");
    std::string json = dataJson(TarloHTMLExporter::html(document));
    EXPECT_EQ(json.find("</"), std::string::npos);
    EXPECT_EQ(json.find("<!--"), std::string::npos);
    EXPECT_NE(json.find("<\\/script>"), std::string::npos);
    EXPECT_NE(json.find("\\u003c!--"), std::string::npos);
    EXPECT_EQ(readJson(json)["blocks"][0]["text"], prose);
}

TEST(HTMLExporterTest, UnencodableDocumentFailsInsteadOfAnEmptyPage) {
    TarloExportDocument document = exportOf("Hi\n");
    document.layoutConfig.labelMargin = std::nan("");
    EXPECT_THROW(TarloHTMLExporter::html(document), JsonError);
}

TEST(HTMLExporterTest, RendererHoldsNothingThatEndsItsScriptElement) {
    std::string lower(TarloHTMLExporter::rendererText());
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("</script"), std::string::npos);
    EXPECT_EQ(lower.find("<!--"), std::string::npos);
    EXPECT_NE(lower.find("var tarlobundle"), std::string::npos);
}

} // namespace
