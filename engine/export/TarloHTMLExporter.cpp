#include "engine/export/TarloHTMLExporter.h"

#include "engine/export/ProseHtml.h"
#include "engine/export/ScriptDigest.h"

#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/text/Text.h"

#include <memory>

// Generated at build time from engine/export/renderer/ (see Bundle.cmake).
extern const unsigned char kTarloRendererBundle[];
extern const std::size_t kTarloRendererBundleSize;

namespace tarlo::TarloHTMLExporter {

std::string_view rendererText() {
    return {reinterpret_cast<const char*>(kTarloRendererBundle), kTarloRendererBundleSize};
}

namespace {

constexpr std::string_view kPieceA = R"(<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <meta http-equiv="Content-Security-Policy" content=")";

// The policy's end and the title's start follow the script hashes.
constexpr std::string_view kPieceA2 = R"(">
  <title>)";

constexpr std::string_view kPieceB = R"(</title>
  <style>
    html, body { height: 100%; margin: 0; }
    body { background: #ffffff; }
    #tarlo { height: 100%; }
    @media (prefers-color-scheme: dark) { body { background: #1e1e1e; } }
    /* Printing: this shell is viewport-tall so the canvas can pan, which on paper
       would clip everything past page one. The renderer's own @media print rules
       (shipped in the bundle below) flatten the document itself; the page box and
       this outer height are ours to undo. */
    @media print {
      @page { margin: 12mm; }
      html, body, #tarlo { height: auto; background: #ffffff; }
    }
  </style>
</head>
<body>
  <div id="tarlo" class="tarlo-root"></div>
  <script id="tarlo-doc" type="application/json">)";

constexpr std::string_view kPieceC = "</script>\n  <script>";

constexpr std::string_view kPieceD = "</script>\n  <script>";

// The start-up script's text, exactly as it stands between its tags.
constexpr std::string_view kStartup = R"(
    (function () {
      var el = document.getElementById('tarlo');
      var doc = JSON.parse(document.getElementById('tarlo-doc').textContent);
      if (window.Tarlo && window.Tarlo.mount) {
        // `doc.themeConfig` is the palette's keys as tarlo.config lines (or absent); the
        // bundle parses them itself when the `theme` mount option is a string.
        window.Tarlo.mount(el, doc, { theme: doc.themeConfig });
      } else {
        el.textContent = 'Tarlo renderer failed to load.';
      }
    })();
  )";

constexpr std::string_view kPieceE = R"(</script>
</body>
</html>)";

// The page runs only its own two scripts (named by hash, so no inline handler and no injected
// script runs) and loads nothing: images only from data addresses, no connections at all.
const std::string& contentSecurityPolicy() {
    static const std::string policy = "default-src 'none'; script-src '" + scriptHashSource(rendererText()) +
                                      "' '" + scriptHashSource(kStartup) +
                                      "'; style-src 'unsafe-inline'; img-src data:; font-src data:; "
                                      "connect-src 'none'; base-uri 'none'; form-action 'none'";
    return policy;
}

std::string pageTitle(const std::map<std::string, std::string>& frontmatter) {
    auto it = frontmatter.find("title");
    if (it == frontmatter.end() || trimWithLineBreaks(it->second).empty()) return "Tarlo document";
    return it->second;
}

// Inside a script element neither "</" (an end tag) nor "<!--" (which makes the parser look for
// "-->" and can swallow the end tag) may appear. "<" only ever occurs inside JSON strings, where
// both replacements read back as the same text.
void appendScriptSafeJson(std::string& out, std::string_view json) {
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '<' && json.substr(i + 1, 1) == "/") {
            out += "<\\";
        } else if (c == '<' && json.substr(i + 1, 3) == "!--") {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
}

// The page shows prose as the engine reads it, and says of a diagram no reader takes, or of one
// that draws nothing, what the app's card says; it parses no Markdown and guesses no diagram name
// of its own.
TarloExportDocument forThePage(TarloExportDocument document, PageReferences& references) {
    for (TarloExportBlock& block : document.blocks)
        if (auto* prose = std::get_if<TarloExportProse>(&block.content)) {
            prose->html = proseHtml(prose->text, &references);
        } else if (auto* boxed = std::get_if<Boxed<TarloExportDiagram>>(&block.content)) {
            LaidOutDiagram& layout = (*boxed)->layout;
            if (layout.kind == DiagramKind::unknown) {
                (*boxed)->notice = unsupportedDiagramNotice(layout.unsupportedKeyword);
            } else if (drawsNothing(layout)) {
                (*boxed)->notice = nothingToDrawNotice();
                layout.bounds = {{0, 0}, {kNoticeWidth, kNoticeHeight}};
            }
        }
    return document;
}

std::string pageFor(const TarloExportDocument& document) {
    std::string json = writeExportJson(document, {.pretty = false, .sortedKeys = true, .escapeSlash = true});
    std::string title = escapeMarkup(pageTitle(document.frontmatter));
    std::string_view renderer = rendererText();
    std::string page;
    const std::string& policy = contentSecurityPolicy();
    page.reserve(kPieceA.size() + policy.size() + kPieceA2.size() + title.size() + kPieceB.size() +
                 json.size() + json.size() / 64 + kPieceC.size() + renderer.size() + kPieceD.size() +
                 kStartup.size() + kPieceE.size());
    page += kPieceA;
    page += policy;
    page += kPieceA2;
    page += title;
    page += kPieceB;
    appendScriptSafeJson(page, json);
    page += kPieceC;
    page += renderer;
    page += kPieceD;
    page += kStartup;
    page += kPieceE;
    return page;
}

} // namespace

std::string html(const TarloExportDocument& document) {
    PageReferences references;
    return pageFor(forThePage(document, references));
}

std::string html(const TarloExportDocument& document, PageReferences& references) {
    return pageFor(forThePage(document, references));
}

std::string html(std::string_view source) {
    CachingTextMeasurer measurer(std::make_shared<FontTextMeasurer>());
    PageReferences references;
    return pageFor(forThePage(
        TarloExportDocument::make(source, LayoutConfig::defaults(), std::nullopt, measurer), references));
}

} // namespace tarlo::TarloHTMLExporter
