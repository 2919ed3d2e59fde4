#pragma once
// The "hint" windows: what a hint points at, one window per target. A diagram document shows on
// a canvas, another Markdown document in a column, any other file and a hint's own text as
// Markdown; files are read once, off the main thread, and never edited from here.

#include "app/comments/HintTarget.h"

#include <QUrl>
#include <QWidget>

class QStackedLayout;

namespace tarlo {

class DocumentCanvas;
class DocumentColumn;
class HintMarkdownView;
class InfiniteCanvas;

class HintWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int defaultWidth = 720, defaultHeight = 560;
    // Files larger than this show "Couldn't open file".
    static constexpr size_t maxFileBytes = size_t{8} << 20;

    // Opens the window for target, or brings forward the one already showing an equal target.
    static HintWindow* open(const HintTarget& target);
    // The open windows.
    static QList<HintWindow*> windows();

    enum class Content { loading, canvas, column, markdown, failed, nothing };
    const HintTarget& target() const { return target_; }
    Content content() const { return content_; }
    InfiniteCanvas* canvasView() const { return canvasView_; }
    DocumentCanvas* canvas() const { return canvas_; }
    DocumentColumn* column() const { return column_; }
    HintMarkdownView* markdown() const { return markdown_; }
    // The placeholder's title and text ("Couldn't open file" and the path, "Nothing to show").
    QString placeholderTitle() const;
    QString placeholderText() const;

    ~HintWindow() override;

  signals:
    // The content replaced the progress indicator.
    void loaded();

  private:
    explicit HintWindow(HintTarget target);
    struct Loaded;
    void start();
    void finish(const Loaded& result);
    void showPlaceholder(Content content, const QString& title, const QString& text);
    void showMarkdown(const std::string& text, const QString& baseDir);
    void setContent(QWidget* widget, Content content);

    HintTarget target_;
    Content content_ = Content::loading;
    QStackedLayout* stack_;
    InfiniteCanvas* canvasView_ = nullptr;
    DocumentCanvas* canvas_ = nullptr;
    DocumentColumn* column_ = nullptr;
    HintMarkdownView* markdown_ = nullptr;
    QWidget* placeholder_ = nullptr;
};

// A link clicked in Markdown: web and mail links to the browser; a relative one resolved inside
// baseDir (refused without one); then the file opens as openLinkedDocument does.
void openMarkdownLink(QWidget* parent, const QUrl& url, const QString& baseDir);

// Lets badges open their hints and follow the "hints.visible" setting.
void installHintActions();

} // namespace tarlo
