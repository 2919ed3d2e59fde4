#include "app/editors/TarloEditorPane.h"

#include "app/document/DocumentBuffer.h"
#include "app/editors/DiagramHighlighter.h"
#include "app/editors/SourceTextMirror.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace tarlo {

EditorPaneLayout& EditorPaneLayout::shared() {
    static EditorPaneLayout* layout = new EditorPaneLayout; // lives as long as the process
    return *layout;
}

void EditorPaneLayout::setWidth(std::optional<double> width) {
    if (width == width_) return;
    width_ = width;
    emit widthChanged();
}

double EditorPaneLayout::clamp(double width, double documentWidth) {
    double upper = std::max(minimumWidth, documentWidth - documentRoom);
    return std::min(upper, std::max(minimumWidth, width));
}

double EditorPaneLayout::shownWidth(double documentWidth) const {
    return clamp(width_.value_or(0.4 * documentWidth), documentWidth);
}

void EditorPaneLayout::beginDrag(double documentWidth) {
    dragStart_ = shownWidth(documentWidth);
}

void EditorPaneLayout::dragTo(double translation, double documentWidth) {
    if (!dragStart_) beginDrag(documentWidth);
    // Moving left widens the pane.
    setWidth(clamp(*dragStart_ - translation, documentWidth));
}

TarloEditorPane::TarloEditorPane(DocumentBuffer* buffer, EditorPositionBox* position, ColorScheme scheme,
                                 QWidget* parent)
    : QPlainTextEdit(parent), buffer_(buffer), position_(position),
      highlighter_(new DiagramHighlighter(document(), scheme)), mirror_(new SourceTextMirror(document())),
      error_(new QLabel(this)) {
    // The window's undo stack holds the pane's typing with the canvas's edits.
    document()->setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(EditorTheme::font());
    document()->setDefaultFont(EditorTheme::font());
    setScheme(scheme);
    error_->setWordWrap(true);
    error_->hide();
    showBufferText();
    showMessages();
    showLoadError();
    if (position_) {
        const auto& [anchor, at] = position_->selections.front();
        QTextCursor c(document());
        int end = document()->characterCount() - 1;
        c.setPosition(std::clamp(anchor, 0, end));
        c.setPosition(std::clamp(at, 0, end), QTextCursor::KeepAnchor);
        setTextCursor(c);
        verticalScrollBar()->setValue(int(position_->scroll));
    }
    // Every new pane text, typed or handed in (a reload, seeding, an edit), is parsed and saved.
    connect(buffer_, &DocumentBuffer::editorTextChanged, this, [this] {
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

void TarloEditorPane::setScheme(ColorScheme scheme) {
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
    applying_ = true;
    // Decoded with a leading byte-order mark kept, so typing writes it back.
    const std::string& text = buffer_->editorText();
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    mirror_->show(decode(QByteArrayView(text.data(), qsizetype(text.size()))));
    applying_ = false;
}

void TarloEditorPane::showMessages() {
    QList<QTextEdit::ExtraSelection> marks;
    for (const EditorMessage& m : buffer_->editorMessages()) {
        QTextBlock block = document()->findBlockByNumber(int(m.line));
        if (!block.isValid()) continue;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(document());
        int start = block.position() + int(std::min<int64_t>(m.column, block.length() - 1));
        s.cursor.setPosition(start);
        s.cursor.setPosition(
            std::min(start + int(std::max<int64_t>(m.length, 1)), block.position() + block.length() - 1),
            QTextCursor::KeepAnchor);
        s.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        s.format.setUnderlineColor(m.category == EditorMessage::Category::error ? QColor(0xE0, 0x3E, 0x3E)
                                                                                : QColor(0xD9, 0x9A, 0x1E));
        s.format.setToolTip(m.summary);
        marks << s;
    }
    setExtraSelections(marks);
}

void TarloEditorPane::showLoadError() {
    const std::optional<QString>& error = buffer_->loadError();
    setReadOnly(error.has_value());
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    error_->adjustSize();
}

void TarloEditorPane::userEdited() {
    if (applying_ || isReadOnly()) return;
    buffer_->typeInPane(mirror_->text().toStdString());
}

void TarloEditorPane::keyPressEvent(QKeyEvent* event) {
    QUndoStack* stack = buffer_->undoStack();
    if (stack && event->matches(QKeySequence::Undo)) return stack->undo();
    if (stack && event->matches(QKeySequence::Redo)) return stack->redo();
    QPlainTextEdit::keyPressEvent(event);
}

void TarloEditorPane::keepPosition() {
    if (!position_) return;
    QTextCursor c = textCursor();
    position_->selections = {{c.anchor(), c.position()}};
    position_->scroll = verticalScrollBar()->value();
}

void TarloEditorPane::reveal(int start, int end) {
    QTextCursor c(document());
    int last = document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, last));
    c.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(c);
    centerCursor();
}

} // namespace tarlo
