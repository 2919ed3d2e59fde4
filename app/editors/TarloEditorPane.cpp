/*
 * Shows the buffer's source text in a plain text editor and hands the user's typing back to the
 * buffer. Text travels in through showBufferText to the mirror, which maps it onto document
 * positions, and out through userEdited, which sends the mirror's text to typeInPane. typed_ and
 * applying_ keep these two directions from feeding each other. Findings come from the buffer as
 * lines and columns, become underlines and cursors that move with the text, and are drawn by a
 * gutter strip beside it. Positions shared with the outside are plain ones, counted without joins,
 * and are converted through the map on each crossing.
 */
#include "app/editors/TarloEditorPane.h"

#include "app/document/DocumentBuffer.h"
#include "app/editors/DiagramHighlighter.h"
#include "app/editors/SourceTextMirror.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QToolTip>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace tarlo {

namespace {

QColor markColor(EditorMessage::Category category) {
    switch (category) {
    case EditorMessage::Category::error: return QColor(0xE0, 0x3E, 0x3E);
    case EditorMessage::Category::warning: return QColor(0xD9, 0x9A, 0x1E);
    case EditorMessage::Category::note: return QColor(0x8E, 0x8E, 0x93);
    }
    // Reached only for a value outside the three categories; the default QColor is an invalid
    // colour.
    return {};
}

} // namespace

// The strip at the pane's left that marks the lines with findings; over a mark, its messages.
class SourceGutter : public QWidget {
  public:
    explicit SourceGutter(TarloEditorPane* pane) : QWidget(pane), pane_(pane) {}

  protected:
    // The pane does the drawing because the block geometry it needs is protected in
    // QPlainTextEdit.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        pane_->paintGutter(painter, event->rect());
    }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QWidget::event(event);
        auto* help = static_cast<QHelpEvent*>(event);
        // The viewport margin is on the left only, so gutter and viewport share their top edge and
        // a y here is a y there. The x is fixed at 0 because only the row matters.
        QTextBlock block = pane_->cursorForPosition(QPoint(0, help->pos().y())).block();
        std::map<int, QString> marks = pane_->gutterMarks();
        auto it = marks.find(block.blockNumber());
        if (it == marks.end())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), it->second, this);
        // The tooltip event counts as handled whether a text was shown or hidden.
        return true;
    }

  private:
    TarloEditorPane* pane_;
};

EditorPaneLayout& EditorPaneLayout::shared() {
    static EditorPaneLayout* layout = new EditorPaneLayout; // lives as long as the process
    return *layout;
}

// An empty width means no chosen width, and shownWidth then follows the document's. An equal value
// returns early, so listeners hear only real changes.
void EditorPaneLayout::setWidth(std::optional<double> width) {
    if (width == width_) return;
    width_ = width;
    emit widthChanged();
}

// The upper bound is itself raised to minimumWidth, so when the document is too narrow to leave
// documentRoom, the pane gets minimumWidth rather than something smaller.
double EditorPaneLayout::clamp(double width, double documentWidth) {
    double upper = std::max(minimumWidth, documentWidth - documentRoom);
    return std::min(upper, std::max(minimumWidth, width));
}

// With no width set and a document 1000 wide, this asks for 400 before clamping.
double EditorPaneLayout::shownWidth(double documentWidth) const {
    return clamp(width_.value_or(0.4 * documentWidth), documentWidth);
}

void EditorPaneLayout::beginDrag(double documentWidth) {
    dragStart_ = shownWidth(documentWidth);
}

// The translation counts from the drag's start, not from the last call, since dragStart_ stays as
// it is here. From a start of 400, translations of -50 and then -80 ask for 450 and then 480. A
// new drag needs beginDrag, or it would go on from the old start.
void EditorPaneLayout::dragTo(double translation, double documentWidth) {
    if (!dragStart_) beginDrag(documentWidth);
    // Moving left widens the pane.
    setWidth(clamp(*dragStart_ - translation, documentWidth));
}

TarloEditorPane::TarloEditorPane(DocumentBuffer* buffer, EditorPositionBox* position, ColorScheme scheme,
                                 QWidget* parent)
    : QPlainTextEdit(parent), buffer_(buffer), position_(position), mirror_(new SourceTextMirror(document())),
      highlighter_(new DiagramHighlighter(document(), scheme)), error_(new QLabel(this)),
      gutter_(new SourceGutter(this)) {
    setViewportMargins(gutterWidth, 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, gutter_, [this](const QRect& rect, int dy) {
        if (dy)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
    highlighter_->setJoins([mirror = mirror_](const QTextBlock& block) { return mirror->joinsNext(block); });
    // The window's undo stack holds the pane's typing with the canvas's edits.
    document()->setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(EditorTheme::font());
    document()->setDefaultFont(EditorTheme::font());
    setScheme(scheme);
    error_->setWordWrap(true);
    error_->hide();
    // The text comes before the messages: showMessages finds its lines in the map that showing the
    // text builds.
    showBufferText();
    showMessages();
    showLoadError();
    // The kept position is restored before keepPosition is connected below. Otherwise
    // setTextCursor would trigger it and overwrite the saved scroll before it is read. selections
    // must hold at least one entry.
    if (position_) {
        const auto& [anchor, at] = position_->selections.front();
        const SourceDisplayMap& map = mirror_->map();
        QTextCursor c(document());
        c.setPosition(map.shownAt(anchor));
        c.setPosition(map.shownAt(at), QTextCursor::KeepAnchor);
        setTextCursor(c);
        verticalScrollBar()->setValue(int(position_->scroll));
    }
    // Every new pane text, typed or handed in (a reload, seeding, an edit), is parsed and saved.
    connect(buffer_, &DocumentBuffer::editorTextChanged, this, [this] {
        // After the pane's own typing this returns at once, as typed_ equals the buffer's text;
        // the call below still passes the text on.
        showBufferText();
        buffer_->editorTextDidChange(buffer_->editorText());
    });
    connect(buffer_, &DocumentBuffer::editorMessagesChanged, this, &TarloEditorPane::showMessages);
    connect(buffer_, &DocumentBuffer::loadErrorChanged, this, &TarloEditorPane::showLoadError);
    connect(mirror_, &SourceTextMirror::edited, this, &TarloEditorPane::userEdited);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TarloEditorPane::keepPosition);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TarloEditorPane::keepPosition);
}

TarloEditorPane::~TarloEditorPane() = default;

// The constructor calls this too, so the gutter and the highlighter must exist by then.
// paintGutter reads scheme_ when it next runs.
void TarloEditorPane::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    gutter_->update();
    const EditorTheme& t = EditorTheme::of(scheme);
    QPalette p = palette();
    p.setColor(QPalette::Base, t.background);
    p.setColor(QPalette::Text, t.text);
    p.setColor(QPalette::Highlight, t.selection);
    p.setColor(QPalette::HighlightedText, t.text);
    setPalette(p);
    highlighter_->setScheme(scheme);
}

// Only the run that differs is replaced, so the caret stays where the text around it stays.
void TarloEditorPane::showBufferText() {
    const std::string& text = buffer_->editorText();
    if (text == typed_) return; // the pane shows it already
    // Forgotten once other text comes in. If "ab" was typed, then "cd" was loaded, a later return
    // to "ab" would otherwise count as shown while the pane still held "cd".
    typed_.reset();
    // While this is set, userEdited sends nothing back to the buffer.
    applying_ = true;
    // Decoded with a leading byte-order mark kept, so typing writes it back.
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    mirror_->show(decode(QByteArrayView(text.data(), qsizetype(text.size()))));
    applying_ = false;
}

void TarloEditorPane::showMessages() {
    QList<QTextEdit::ExtraSelection> marks;
    marks_.clear();
    const SourceDisplayMap& map = mirror_->map();
    for (const EditorMessage& m : buffer_->editorMessages()) {
        // The upper bound keeps line + 1, used below for the next line's start, within an int.
        if (m.line < 0 || m.line >= INT_MAX) continue;
        int line = map.lineStart(int(m.line));
        if (line < 0) continue;
        int next = map.lineStart(int(m.line) + 1);
        // Counted without joins, a line is one run however many pieces show it.
        int first = map.plainAt(line), last = map.plainAt(next < 0 ? map.size() : next - 1);
        int start = first + int(std::clamp<int64_t>(m.column, 0, last - first));
        int end = int(std::min<int64_t>(start + std::max<int64_t>(m.length, 1), last));
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(document());
        s.cursor.setPosition(map.shownAt(start));
        s.cursor.setPosition(map.shownAt(end), QTextCursor::KeepAnchor);
        s.format.setUnderlineStyle(m.category == EditorMessage::Category::note
                                       ? QTextCharFormat::DotLine
                                       : QTextCharFormat::WaveUnderline);
        s.format.setUnderlineColor(markColor(m.category));
        s.format.setToolTip(m.summary);
        marks << s;
        // A cursor rather than a block number, so the mark moves with its line as text is typed
        // above it, until the next messages replace it. It stands at the line's start, hence on
        // its first piece.
        QTextCursor at(document());
        at.setPosition(line);
        marks_.push_back({at, m.category, m.summary});
    }
    setExtraSelections(marks);
    gutter_->update();
}

std::map<int, EditorMessage::Category> TarloEditorPane::gutterCategories() const {
    // Declared gravest first: an error's mark wins over a warning's, a warning's over a note's.
    std::map<int, EditorMessage::Category> gravest;
    for (const GutterMark& m : marks_) {
        // emplace leaves an existing entry alone, so the minimum is taken against the gravest
        // category met so far on that block.
        auto [it, added] = gravest.emplace(m.at.block().blockNumber(), m.category);
        it->second = std::min(it->second, m.category);
    }
    return gravest;
}

// Several findings on one block become one text, a line for each, in the order the buffer gave
// them.
std::map<int, QString> TarloEditorPane::gutterMarks() const {
    std::map<int, QString> out;
    for (const GutterMark& m : marks_) {
        QString& text = out[m.at.block().blockNumber()];
        text += (text.isEmpty() ? "" : "\n") + m.summary;
    }
    return out;
}

void TarloEditorPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    QRect r = contentsRect();
    // Fills the left margin that the constructor reserved in the viewport.
    gutter_->setGeometry(r.left(), r.top(), gutterWidth, r.height());
}

// A dot beside the first shown piece of each line with findings, a ring for a line read and not
// drawn.
void TarloEditorPane::paintGutter(QPainter& p, const QRect& exposed) {
    const EditorTheme& t = EditorTheme::of(scheme_);
    p.fillRect(exposed, t.background);
    const std::map<int, EditorMessage::Category> worst = gutterCategories();
    if (worst.empty()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > exposed.bottom()) break;
        auto it = worst.find(block.blockNumber());
        if (it == worst.end() || !block.isVisible()) continue;
        double line = fontMetrics().lineSpacing();
        // Centred on the first row of a wrapped block: with a line spacing of 16 and a box 48 high
        // starting at 100, the dot sits at 108.
        const QPointF centre(gutterWidth / 2.0, box.top() + std::min(line, box.height()) / 2);
        if (it->second == EditorMessage::Category::note) {
            p.setPen(QPen(markColor(it->second), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 2.8, 2.8);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(markColor(it->second));
            p.drawEllipse(centre, 3.5, 3.5);
        }
    }
}

// A load error also makes the pane read-only, and userEdited passes on nothing while it is.
void TarloEditorPane::showLoadError() {
    const std::optional<QString>& error = buffer_->loadError();
    setReadOnly(error.has_value());
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    error_->adjustSize();
}

void TarloEditorPane::userEdited() {
    // A token in a piece before may run on into what was typed.
    highlighter_->rehighlightBefore(textCursor().block());
    if (applying_ || isReadOnly()) return;
    // Set before the buffer hears of it, so that if it answers with editorTextChanged,
    // showBufferText finds the text already shown and leaves the document alone.
    typed_ = mirror_->text().toStdString();
    buffer_->typeInPane(*typed_);
}

// Undo and redo go to the buffer's stack, as the document's own is switched off. The join must be
// stepped over before the base class acts on the key.
void TarloEditorPane::keyPressEvent(QKeyEvent* event) {
    QUndoStack* stack = buffer_->undoStack();
    if (stack && event->matches(QKeySequence::Undo)) return stack->undo();
    if (stack && event->matches(QKeySequence::Redo)) return stack->redo();
    stepOverJoin(event);
    QPlainTextEdit::keyPressEvent(event);
}

// Moves the caret across a join, so that the key then acts on a real character. With a join at
// 2000, Delete at 2000 would remove only the separator, which stands for no source text; from 2001
// it removes the next piece's first character. Backspace at 2001 likewise steps back to 2000
// first.
void TarloEditorPane::stepOverJoin(QKeyEvent* event) {
    const SourceDisplayMap& map = mirror_->map();
    QTextCursor c = textCursor();
    const int at = c.position();
    const bool select =
        event->matches(QKeySequence::SelectNextChar) || event->matches(QKeySequence::SelectPreviousChar);
    // Keys that act on one character next to a caret with nothing selected.
    const bool single =
        !c.hasSelection() && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    int to = at;
    if (event->matches(QKeySequence::SelectNextChar) ||
        (single && (event->key() == Qt::Key_Delete || event->matches(QKeySequence::MoveToNextChar)))) {
        if (map.isJoin(at)) to = at + 1;
    } else if (event->matches(QKeySequence::SelectPreviousChar) ||
               (single &&
                (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::MoveToPreviousChar)))) {
        if (map.isJoin(at - 1)) to = at - 1;
    }
    if (to == at) return;
    // Selecting keys keep the anchor, so the selection grows across the join instead of being
    // lost.
    c.setPosition(to, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(c);
}

const SourceDisplayMap& TarloEditorPane::map() const {
    return mirror_->map();
}

// Copies the source the selection stands for, so joins don't turn into line breaks and CR LF pairs
// stay as written. The caller owns the result.
QMimeData* TarloEditorPane::createMimeDataFromSelection() const {
    QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(mirror_->source(c.selectionStart(), c.selectionEnd()));
    return data;
}

void TarloEditorPane::keepPosition() {
    if (!position_) return;
    const SourceDisplayMap& map = mirror_->map();
    QTextCursor c = textCursor();
    // Stored without joins, so the position still fits when the same text is later cut into other
    // pieces.
    position_->selections = {{map.plainAt(c.anchor()), map.plainAt(c.position())}};
    position_->scroll = verticalScrollBar()->value();
}

// Takes plain positions, which shownAt holds within the text. The caret ends up at end, so that is
// the place centred.
void TarloEditorPane::reveal(int start, int end) {
    const SourceDisplayMap& map = mirror_->map();
    QTextCursor c(document());
    c.setPosition(map.shownAt(start));
    c.setPosition(map.shownAt(end), QTextCursor::KeepAnchor);
    setTextCursor(c);
    centerCursor();
}

} // namespace tarlo
