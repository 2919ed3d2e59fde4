#include "app/canvas/ProseDocument.h"

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>

namespace tarlo {

namespace {

class ProseTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QPaintDevice& layoutDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        return image;
    }();
    return device;
}

} // namespace

std::string proseHtml(std::string_view markdown) {
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                  cmark_parser_free);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), ext);
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> doc(cmark_parser_finish(parser.get()), cmark_node_free);
    char* html = cmark_render_html(doc.get(), CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser.get()));
    std::string out = html ? html : "";
    std::free(html);
    return out;
}

std::unique_ptr<QTextDocument> makeProseDocument(std::string_view markdown, ColorScheme scheme, double width) {
    const Appearance& a = Appearance::of(scheme);
    auto doc = std::make_unique<ProseTextDocument>();
    doc->documentLayout()->setPaintDevice(&layoutDevice());
    doc->setDefaultFont(diagramFont(14));
    doc->setDocumentMargin(0);
    doc->setDefaultStyleSheet(QString("body { color: %1; } a { color: %2; } code, pre { font-family: 'DejaVu Sans Mono'; }"
                                      " th, td { padding: 3px 6px; }")
                                  .arg(a.primary.name(), a.accent.name()));
    doc->setHtml(QString::fromStdString(proseHtml(markdown)));
    doc->setTextWidth(width);
    // Without the glyph cache every tile of a long paragraph shapes the whole paragraph again.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) block.layout()->setCacheEnabled(true);
    return doc;
}

} // namespace tarlo
