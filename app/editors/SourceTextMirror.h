#pragma once
// A text document that shows a source text and turns the user's edits into edits of that text.
// What the document cannot hold as it is stands for its exact bytes (SourceDisplayMap), and a very
// long line shows in pieces, so every character nobody touched is given back unchanged, never the
// document's own export of its text, and a keystroke lays out only its own piece.

#include "app/editors/SourceDisplayMap.h"

#include <QObject>
#include <QString>

class QTextBlock;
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
    // How the document's positions stand for the text's.
    const SourceDisplayMap& map() const { return map_; }
    // The block's line goes on in the next block.
    bool joinsNext(const QTextBlock& block) const;
    // The source text the document's positions [from, to) show.
    QString source(int from, int to) const;
    // What the document shows for text (one unit per document position).
    static QString displayOf(const QString& text);

  signals:
    // The user changed text().
    void edited();

  private:
    void contentsChange(int position, int removed, int added);
    void showDisplay();
    void tidyPieces();

    QTextDocument* document_;
    QString text_;
    SourceDisplayMap map_;
    QString newline_; // what a break typed in the document writes
    bool applying_ = false;
    bool tidyPending_ = false;
};

} // namespace tarlo
