#include "app/canvas/ProseDocument.h"

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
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

// The text layout knows neither <del> nor form inputs: strikethrough becomes <s>, and a task
// item's checkbox becomes the item's own checked or unchecked marker.
QString forTextLayout(QString html) {
    html.replace(QLatin1String("<del>"), QLatin1String("<s>")).replace(QLatin1String("</del>"), QLatin1String("</s>"));
    // Qt drops the space after a comment, so cmark's marks for left-out raw HTML go first.
    html.remove(QLatin1String("<!-- raw HTML omitted -->"));
    // A code block's last line feed would draw one more, empty line on its plate.
    html.replace(QLatin1String("\n</code></pre>"), QLatin1String("</code></pre>"));
    static const QRegularExpression task(
        QStringLiteral(R"(<li>(\s*<p>)?<input type="checkbox"( checked="")? disabled="" /> ?)"));
    QString out;
    qsizetype at = 0;
    for (auto it = task.globalMatch(html); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(at, m.capturedStart() - at);
        out += m.capturedLength(2) ? QLatin1String("<li class=\"checked\">") : QLatin1String("<li class=\"unchecked\">");
        out += m.captured(1);
        at = m.capturedEnd();
    }
    out += QStringView(html).mid(at);
    return out;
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

std::string plainInlineText(std::string_view markdown) {
    // As a heading's content, so text that would open a list or a quote stays text.
    QTextDocument doc;
    doc.setHtml(forTextLayout(QString::fromStdString(proseHtml("# " + std::string(markdown)))));
    return doc.toPlainText().simplified().toStdString();
}

std::unique_ptr<QTextDocument> makeProseDocument(std::string_view markdown, ColorScheme scheme, double width) {
    const Appearance& a = Appearance::of(scheme);
    auto doc = std::make_unique<ProseTextDocument>();
    doc->documentLayout()->setPaintDevice(&layoutDevice());
    doc->setDefaultFont(diagramFont(14));
    doc->setDocumentMargin(0);
    // Code blocks sit on a faint plate, so two in a row stay apart; quotes take the dimmer ink.
    auto blend = [](const QColor& under, const QColor& over, double t) {
        return QColor::fromRgbF(under.redF() + (over.redF() - under.redF()) * t,
                                under.greenF() + (over.greenF() - under.greenF()) * t,
                                under.blueF() + (over.blueF() - under.blueF()) * t);
    };
    doc->setDefaultStyleSheet(QString("body { color: %1; } a { color: %2; } code, pre { font-family: 'DejaVu Sans Mono'; }"
                                      " pre { white-space: pre-wrap; background-color: %3; } blockquote { color: %4; }"
                                      " th, td { padding: 3px 6px; }")
                                  .arg(a.primary.name(), a.accent.name(),
                                       blend(a.textBackground, a.primary, 0.06).name(), a.secondary.name()));
    doc->setHtml(forTextLayout(QString::fromStdString(proseHtml(markdown))));
    doc->setTextWidth(width);
    // Without the glyph cache every tile of a long paragraph shapes the whole paragraph again.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) block.layout()->setCacheEnabled(true);
    return doc;
}

} // namespace tarlo
