#pragma once
// A text document that shows a source text and turns the user's edits into edits of that text.
// What the document cannot hold as it is stands for its exact bytes: a CR LF pair or a lone CR
// shows as one break, and the code points the document keeps for itself (frame marks, the object
// mark, NUL) show as U+FFFD; a byte-order mark, which the document would drop, shows as an
// invisible word joiner. So every character nobody touched is given back unchanged, never the
// document's own export of its text.

#include <QObject>
#include <QString>

#include <vector>

class QTextDocument;

namespace tarlo {

class SourceTextMirror : public QObject {
    Q_OBJECT
  public:
    explicit SourceTextMirror(QTextDocument* document);

    // Shows text, replacing only the part of the document that differs; cursors outside it stay.
    void show(const QString& text);
    // The source text with every edit made in the document so far.
    const QString& text() const { return text_; }
    // What the document shows for text (one unit per document position).
    static QString displayOf(const QString& text, std::vector<int>* starts = nullptr);

  signals:
    // The user changed text().
    void edited();

  private:
    void contentsChange(int position, int removed, int added);
    void takeText(QString text);
    void showDisplay();

    QTextDocument* document_;
    QString text_;
    QString display_;
    std::vector<int> starts_; // offset in text_ of each display unit, and text_'s size at the end
    QString newline_;         // what a break typed in the document writes
    bool applying_ = false;
};

} // namespace tarlo
