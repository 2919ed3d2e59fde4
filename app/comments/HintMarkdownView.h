#pragma once
// Markdown shown read-only (a hint's text, a hint file): rendered with cmark-gfm into a text
// browser that opens no link itself and loads images only from local regular files.

#include <QTextBrowser>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct cmark_node;
struct cmark_parser;

namespace tarlo {

// Markdown parsed as GitHub reads it (tables, strikethrough, autolinks, task lists); the parser
// holds the extensions a renderer of the document needs.
struct GitHubMarkdown {
    std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser;
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> document;
};
GitHubMarkdown parseGitHubMarkdown(std::string_view markdown);

// The HTML of Markdown text (raw HTML in the text is left out).
QString markdownHtml(const std::string& markdown);

class HintMarkdownView : public QTextBrowser {
    Q_OBJECT
  public:
    // bodySize: the body font's point size; padding around the text; maxTextWidth: the widest
    // the text runs (0: the view's width).
    HintMarkdownView(double bodySize, double padding, double maxTextWidth, QWidget* parent = nullptr);

    // text as Markdown; relative links and images resolve inside baseDir (empty: none resolve).
    void setMarkdown(const std::string& text, const QString& baseDir);
    const QString& baseDir() const { return baseDir_; }
    // A clicked link, as written.
    std::function<void(const QUrl& url)> onLink;

    // Where an image source leads: a local file, or empty (web sources, relative ones without
    // a folder).
    static QString imagePath(const QUrl& source, const QString& baseDir);
    static constexpr qint64 maxImageBytes = 8 << 20;

    QVariant loadResource(int type, const QUrl& name) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyBlockStyles();
    void fitWidth();
    double maxTextWidth_;
    QString baseDir_;
};

} // namespace tarlo
