#pragma once
// The source pane: the document's whole source in a plain-text editor with the diagram language's
// colours, bound both ways to the buffer's pane text, its lint findings underlined and marked in
// a gutter at the left (the message shows over the mark; a line read and not drawn has a
// quieter mark than a warning), and a
// remembered caret and scroll place. A very long line shows in pieces (SourceDisplayMap), and
// positions handed in and out are counted without the joins between them. The user's edits change only the
// characters they touch (the buffer's text is the truth, the editor only shows it); undo and redo are the
// window's, so they give back only texts the document held. A document that could not be read shows its load
// error and cannot be typed over.

#include "app/document/EditorMessage.h"
#include "app/theme/ColorScheme.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <map>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace tarlo {

class DiagramHighlighter;
class DocumentBuffer;
class SourceGutter;
class SourceDisplayMap;
class SourceTextMirror;

// The caret, selections and scroll place the pane keeps while its document view lives.
struct EditorPositionBox {
    std::vector<std::pair<int, int>> selections{{0, 0}}; // anchor, position
    double scroll = 0;
};

// The side pane's width, one for the whole process; absent until the divider is dragged.
class EditorPaneLayout : public QObject {
    Q_OBJECT
  public:
    static constexpr double minimumWidth = 280, documentRoom = 360;
    static EditorPaneLayout& shared();

    std::optional<double> width() const { return width_; }
    void setWidth(std::optional<double> width);
    // The width shown beside a document area W wide.
    double shownWidth(double documentWidth) const;
    static double clamp(double width, double documentWidth);
    // A divider drag: begin at the shown width, then each change moves by the translation.
    void beginDrag(double documentWidth);
    void dragTo(double translation, double documentWidth);
    void endDrag() { dragStart_.reset(); }

  signals:
    void widthChanged();

  private:
    std::optional<double> width_;
    std::optional<double> dragStart_;
};

class TarloEditorPane : public QPlainTextEdit {
    Q_OBJECT
  public:
    TarloEditorPane(DocumentBuffer* buffer, EditorPositionBox* position, ColorScheme scheme,
                    QWidget* parent = nullptr);
    ~TarloEditorPane() override;

    void setScheme(ColorScheme scheme);
    // Selects the range of characters and brings it into view.
    void reveal(int start, int end);
    // How the document's positions stand for the source text's.
    const SourceDisplayMap& map() const;
    // The underlined findings, as extra selections.
    int messageCount() const { return int(extraSelections().size()); }
    static constexpr int gutterWidth = 14;
    // The gutter's marks: the messages of each marked block, by block number.
    std::map<int, QString> gutterMarks() const;
    // The mark each marked block shows: its gravest finding's category.
    std::map<int, EditorMessage::Category> gutterCategories() const;
    SourceGutter* gutter() const { return gutter_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The text's own characters, a long line's joins adding nothing.
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void showBufferText();
    void showMessages();
    friend class SourceGutter;
    void paintGutter(QPainter& painter, const QRect& exposed);
    void showLoadError();
    void userEdited();
    void keepPosition();
    // Steps over a join a key would stop at or delete, as if the line were one block.
    void stepOverJoin(QKeyEvent* event);

    DocumentBuffer* buffer_;
    EditorPositionBox* position_;
    // Made first, the mirror learns of every change before the highlighter reads its joins.
    SourceTextMirror* mirror_;
    DiagramHighlighter* highlighter_;
    QLabel* error_;
    SourceGutter* gutter_;
    // Where each finding's line starts; the cursors move with edits until the next findings.
    struct GutterMark {
        QTextCursor at;
        EditorMessage::Category category;
        QString summary;
    };
    std::vector<GutterMark> marks_;
    std::optional<std::string> typed_; // the text last typed, until another is shown
    bool applying_ = false;
    ColorScheme scheme_ = ColorScheme::light;
};

} // namespace tarlo
