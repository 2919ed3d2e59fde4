#pragma once
// The raw Markdown of a prose block, edited in place: Ctrl+Return commits, Escape cancels, losing
// the focus commits (but not to another window or a popup), Ctrl+click follows a link or a bare
// address, Ctrl+B and Ctrl+I wrap the selection, Return continues a list. It grows with its text
// and never scrolls itself: its host sizes it.

#include "app/theme/ColorScheme.h"

#include <QTextEdit>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarlo {

class ProseDraftStyler;
class SourceTextMirror;

class ProseTextView : public QTextEdit {
    Q_OBJECT
  public:
    ProseTextView(const QString& markdown, ColorScheme scheme, double width, QWidget* parent = nullptr);

    std::function<void()> onCommitKey, onCancelKey, onBlurCommit;
    std::function<void(const QUrl&)> onCmdClickLink;

    // The block's Markdown with the user's edits: every character they did not touch as it was.
    QString markdown() const;
    // The height the text takes at the view's width.
    double contentHeight() const;
    // Selects the first occurrence of word on the 1-based line, else puts the caret after that
    // line's indentation; the start of the text when the line does not exist.
    void placeCaret(int line, const QString& word);
    // The link or bare address at a text position, as the user wrote it.
    std::optional<QUrl> linkURL(int position) const;
    // Wraps the selection in marker, or takes the marker away when it is there already.
    void toggleWrap(const QString& marker);

  signals:
    void heightChanged(double height);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int, int) override {}
    void resizeEvent(QResizeEvent* event) override;

  private:
    void continueList();
    bool markerStandsAt(const QString& marker, int at) const;
    SourceTextMirror* mirror_;
    ProseDraftStyler* styler_;
};

} // namespace tarlo
