/*
 * Turns Markdown into HTML with cmark-gfm and shows it in a text browser. Setting a text stores
 * its folder, loads the HTML, restyles the blocks and then fits the wrap width, in that order,
 * since loading replaces the blocks that the styling walks. Images come back through loadResource,
 * which resolves them against the stored folder. A resize only fits the width again. Clicks on
 * links are handed to the onLink callback and nothing is navigated here.
 */
#include "app/comments/HintMarkdownView.h"

#include "app/diagram/MarkdownBlockStyle.h"
#include "engine/io/FileIO.h"

#include <QDir>
#include <QImage>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>

namespace tarlo {

// The extensions must be registered before they can be found by name, and attached before the text
// is fed, or their syntax is read as plain text. One that is not found is passed over.
GitHubMarkdown parseGitHubMarkdown(std::string_view markdown) {
    cmark_gfm_core_extensions_ensure_registered();
    GitHubMarkdown out{{cmark_parser_new(CMARK_OPT_DEFAULT), &cmark_parser_free},
                       {nullptr, &cmark_node_free}};
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(out.parser.get(), ext);
    cmark_parser_feed(out.parser.get(), markdown.data(), markdown.size());
    out.document.reset(cmark_parser_finish(out.parser.get()));
    return out;
}

QString markdownHtml(const std::string& markdown) {
    // The parser owns the extension list that the renderer is given, so parsed has to outlive the
    // render call.
    GitHubMarkdown parsed = parseGitHubMarkdown(markdown);
    // Without the unsafe option, raw HTML in the text is replaced by a comment.
    char* html = cmark_render_html(parsed.document.get(), CMARK_OPT_DEFAULT,
                                   cmark_parser_get_syntax_extensions(parsed.parser.get()));
    QString out = QString::fromUtf8(html);
    // The parser was made with cmark's default allocator, so the rendered string is released
    // through the same one, after QString has taken its copy.
    cmark_get_default_mem_allocator()->free(html);
    return out;
}

HintMarkdownView::HintMarkdownView(double bodySize, double padding, double maxTextWidth, QWidget* parent)
    : QTextBrowser(parent), maxTextWidth_(maxTextWidth) {
    // Left on, this would make the browser load a clicked link in place of the text; anchorClicked
    // is emitted either way.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont body = font();
    body.setPointSizeF(bodySize);
    document()->setDefaultFont(body);
    document()->setDocumentMargin(padding);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (onLink) onLink(url);
    });
}

void HintMarkdownView::setMarkdown(const std::string& text, const QString& baseDir) {
    // Set before the HTML, because loading and laying it out can ask loadResource for images,
    // which reads this folder.
    baseDir_ = baseDir;
    setHtml(markdownHtml(text));
    applyBlockStyles();
    fitWidth();
}

// Paragraphs and list items take the window's compact spacing, in em of their own text; headings,
// code blocks and tables keep the browser's.
void HintMarkdownView::applyBlockStyles() {
    QTextDocument* doc = document();
    // A point is 1/72 inch: at 96 dpi the factor is 1.333, so 12 pt text counts as 16 pixels.
    const double pixelsPerPoint = logicalDpiY() / 72.0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat current = block.blockFormat();
        if (current.headingLevel() > 0 || current.nonBreakableLines()) continue;
        QTextCursor cursor(block);
        if (cursor.currentTable()) continue;
        // The first fragment carries the size the text is really drawn in; an empty block has no
        // fragment, so its own character format stands in.
        QTextCharFormat chars =
            block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
        double points = chars.font().pointSizeF();
        // pointSizeF is -1 for a font sized in pixels, and a size not above zero would spoil the
        // em-based spacing.
        if (points <= 0) points = doc->defaultFont().pointSizeF();
        const double fontSize = points * pixelsPerPoint;
        // Merging changes only the properties the style sets, so the others the HTML gave the
        // block stay.
        cursor.mergeBlockFormat(block.textList() ? listItemBlockStyle(fontSize, kHintBlockStyle.lineSpacing)
                                                 : paragraphBlockStyle(fontSize, kHintBlockStyle.lineSpacing,
                                                                       kHintBlockStyle.paragraphBottom));
    }
}

QString HintMarkdownView::imagePath(const QUrl& source, const QString& baseDir) {
    if (source.isLocalFile()) return QDir::cleanPath(source.toLocalFile());
    // A scheme other than file, such as https or data, leads nowhere; what remains has no scheme
    // and is a plain path.
    if (!source.scheme().isEmpty()) return {};
    QString path = source.path();
    if (path.isEmpty()) return {};
    if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
    if (baseDir.isEmpty()) return {};
    return QDir::cleanPath(QDir(baseDir).absoluteFilePath(path));
}

// Images come from local regular files of bounded size only: nothing is fetched from the web,
// and a FIFO or device named by the text cannot block the window.
QVariant HintMarkdownView::loadResource(int type, const QUrl& name) {
    // Style sheets and other documents are refused here, so only images go on to be read from
    // disk.
    if (type != QTextDocument::ImageResource) return {};
    QString path = imagePath(name, baseDir_);
    if (path.isEmpty()) return {};
    try {
        std::string bytes = readRepositoryFile(path.toStdString(), maxImageBytes);
        QImage image = QImage::fromData(QByteArray::fromStdString(bytes));
        if (image.isNull()) return {};
        return image;
    } catch (const FileError&) {
        return {};
    }
}

void HintMarkdownView::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so that fitWidth reads the viewport's new width.
    QTextBrowser::resizeEvent(event);
    fitWidth();
}

void HintMarkdownView::fitWidth() {
    if (maxTextWidth_ <= 0) return;
    // With a maximum of 640, a viewport of 900 wraps at 640 and one of 500 at 500.
    int width = std::min(viewport()->width(), static_cast<int>(maxTextWidth_));
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Setting the width lays the text out again, which can show or hide the scroll bar and so
    // resize the viewport and lead back here; an unchanged width stops that round.
    if (lineWrapColumnOrWidth() != width) setLineWrapColumnOrWidth(width);
}

} // namespace tarlo
