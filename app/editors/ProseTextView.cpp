/*
 * A transparent, fixed-width editor for a prose block's Markdown source that signals its height as
 * the layout changes. The constructor prepares the empty document, attaches the mirror and styler,
 * and only then fills it. Key presses commit or cancel through the owner's callbacks, toggle
 * emphasis marks, continue a list, or fall through to QTextEdit. Losing focus and Ctrl+clicking a
 * link also reach the owner through callbacks, and one that is not set is skipped.
 */
#include "app/editors/ProseTextView.h"

#include "app/editors/ProseDraftStyler.h"
#include "app/editors/ProseMarkdownStyler.h"
#include "app/editors/SourceTextMirror.h"
#include "app/theme/Appearance.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>

namespace tarlo {

ProseTextView::ProseTextView(const QString& markdown, ColorScheme scheme, double width, QWidget* parent)
    : QTextEdit(parent) {
    // Pasted text arrives without formatting, since the content is Markdown source.
    setAcceptRichText(false);
    setFrameStyle(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Appearance::of(scheme).primary);
    setPalette(pal);
    QTextDocument* doc = document();
    // The device shared with rendered prose, so fonts measure one unit per logical pixel here too.
    doc->documentLayout()->setPaintDevice(&proseLayoutDevice());
    doc->setDocumentMargin(0);
    doc->setDefaultFont(ProseMarkdownStyler::bodyFont());
    setCurrentCharFormat(ProseDraftStyler::baseFormat(scheme));
    // The widget needs whole pixels while the document keeps the fraction: a width of 660.4 gives
    // a 661 widget around text 660.4 wide. The resize handler rounds the same way to compare the
    // two.
    setFixedWidth(int(std::ceil(width)));
    doc->setTextWidth(width);
    mirror_ = new SourceTextMirror(doc);
    // The styler comes first, on the empty document, and the text and its line formats arrive as
    // one change: the whole text is styled and laid out once. A styler given a filled document
    // restyles it line by line, and the layout walks every line after each one.
    styler_ = new ProseDraftStyler(doc, scheme);
    QTextCursor filling(doc);
    filling.beginEditBlock();
    mirror_->show(markdown);
    ProseDraftStyler::setLineFormats(*doc);
    filling.endEditBlock();
    // Without this, undo could take back the filling itself and leave the editor empty.
    doc->clearUndoRedoStacks();
    // Connected after the filling, so the first height is to be read from contentHeight().
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { emit heightChanged(contentHeight()); });
}

QString ProseTextView::markdown() const {
    return mirror_->text();
}

double ProseTextView::contentHeight() const {
    return std::ceil(document()->documentLayout()->documentSize().height());
}

// Lines count from 1 and blocks from 0. On a line "  - milk", the word "milk" is selected at
// offsets 4 to 8; with no word, or one the line lacks, the caret goes to offset 2, after the
// indent. A line outside the document puts it at the start.
void ProseTextView::placeCaret(int line, const QString& word) {
    QTextCursor c(document());
    QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid()) {
        c.setPosition(0);
    } else if (qsizetype at = word.isEmpty() ? -1 : block.text().indexOf(word); at >= 0) {
        c.setPosition(block.position() + int(at));
        c.setPosition(block.position() + int(at + word.size()), QTextCursor::KeepAnchor);
    } else {
        int indent = 0;
        while (indent < block.text().size() && (block.text()[indent] == ' ' || block.text()[indent] == '\t'))
            ++indent;
        c.setPosition(block.position() + indent);
    }
    setTextCursor(c);
}

std::optional<QUrl> ProseTextView::linkURL(int position) const {
    int length = document()->characterCount() - 1;
    if (position < 0 || position > length) return std::nullopt;
    QTextBlock block = document()->findBlock(std::min(position, std::max(0, length - 1)));
    int offset = position - block.position();
    static const QRegularExpression markdownLink(QStringLiteral(R"(\[[^\]\n]+\]\(([^)\n]+)\))"));
    static const QRegularExpression bare(QStringLiteral(R"(https?://[^\s)>\]]+)"));
    // Markdown links are tried before bare addresses, so a position on the label finds the target
    // as well as one on the address itself.
    for (auto it = markdownLink.globalMatch(block.text()); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        // Both ends count, so a position just past the closing parenthesis still belongs to the
        // link.
        if (offset < m.capturedStart() || offset > m.capturedEnd()) continue;
        QUrl url(m.captured(1), QUrl::StrictMode);
        // A link with a malformed target ends the search; the bare pattern is not tried on it.
        if (!url.isValid()) return std::nullopt;
        return url;
    }
    for (auto it = bare.globalMatch(block.text()); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        if (offset >= m.capturedStart() && offset <= m.capturedEnd()) return QUrl(m.captured());
    }
    return std::nullopt;
}

bool ProseTextView::markerStandsAt(const QString& marker, int at) const {
    // Plain text has one character per document position, so positions index it directly.
    QString text = document()->toPlainText();
    qsizetype e = marker.size();
    if (at < 0 || at + e > text.size() || text.mid(at, e) != marker) return false;
    // A lone star must not be half of a double one: beside the word in "**word**" each star has a
    // star neighbour, so the italic marker is not found there.
    if (marker == QLatin1String("*")) {
        if (at > 0 && text[at - 1] == '*') return false;
        if (at + e < text.size() && text[at + e] == '*') return false;
    }
    return true;
}

void ProseTextView::toggleWrap(const QString& marker) {
    // Edits made through a cursor bypass the widget's read-only state, so it is checked here.
    if (isReadOnly()) return;
    QTextCursor c = textCursor();
    int d = c.selectionStart(), n = c.selectionEnd() - d;
    int e = int(marker.size());
    // Paragraph breaks come back as U+2029, which insertText turns into blocks again.
    QString selected = c.selectedText();
    QTextCursor edit(document());
    // Markers just outside the selection are removed. With "word" selected in "**word**", d is 2,
    // n is 4 and e is 2: positions 0 to 8 are replaced and the selection becomes 0 to 4.
    if (markerStandsAt(marker, d - e) && markerStandsAt(marker, d + n)) {
        edit.setPosition(d - e);
        edit.setPosition(d + n + e, QTextCursor::KeepAnchor);
        edit.insertText(selected);
        c.setPosition(d - e);
        c.setPosition(d - e + n, QTextCursor::KeepAnchor);
    } else if (n >= 2 * e && selected.startsWith(marker) && selected.endsWith(marker)) {
        // Here the markers lie inside the selection. The length test keeps one marker from serving
        // as both ends: a selected "**" is 2 long, short of the 4 needed.
        QString inner = selected.mid(e, n - 2 * e);
        edit.setPosition(d);
        edit.setPosition(d + n, QTextCursor::KeepAnchor);
        edit.insertText(inner);
        c.setPosition(d);
        c.setPosition(d + int(inner.size()), QTextCursor::KeepAnchor);
    } else {
        // With nothing selected, this inserts a pair and leaves the caret between its halves,
        // where a second toggle removes them.
        edit.setPosition(d);
        edit.setPosition(d + n, QTextCursor::KeepAnchor);
        edit.insertText(marker + selected + marker);
        c.setPosition(d + e);
        c.setPosition(d + e + n, QTextCursor::KeepAnchor);
    }
    setTextCursor(c);
}

void ProseTextView::continueList() {
    // Captures indent, marker, gap and text. Numbers have at most three digits, so a line opening
    // with "2024." is no list item.
    static const QRegularExpression item(QStringLiteral(R"(^([ \t]*)([-*+]|\d{1,3}\.)([ \t]+)(.*)$)"));
    QTextCursor c = textCursor();
    QTextBlock block = document()->findBlock(c.selectionStart());
    QRegularExpressionMatch m = item.match(block.text());
    if (!m.hasMatch()) {
        c.insertText(QStringLiteral("\n"));
        return;
    }
    // Enter on an item without text ends the list: indent, marker and gap are removed and no new
    // line is added.
    if (m.captured(4).trimmed().isEmpty()) {
        QTextCursor strip(document());
        strip.setPosition(block.position());
        strip.setPosition(block.position() + int(m.capturedStart(4)), QTextCursor::KeepAnchor);
        strip.removeSelectedText();
        c.setPosition(block.position());
        setTextCursor(c);
        return;
    }
    QString marker = m.captured(2);
    if (marker.endsWith('.')) {
        bool ok = false;
        // The next item counts on from this one, so "9." is followed by "10."; bullets repeat
        // unchanged.
        int number = marker.chopped(1).toInt(&ok);
        if (ok) marker = QString::number(number + 1) + '.';
    }
    // Text after the caret moves into the new item, behind the repeated indent and gap.
    c.insertText('\n' + m.captured(1) + marker + m.captured(3));
    setTextCursor(c);
}

void ProseTextView::keyPressEvent(QKeyEvent* event) {
    bool ctrl = event->modifiers() & Qt::ControlModifier;
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before plain Enter, which would otherwise continue a list with Ctrl held too.
    if (ctrl && enter) {
        if (onCommitKey) onCommitKey();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (onCancelKey) onCancelKey();
        return;
    }
    // Other flags, such as the keypad's, are masked out, while an extra Shift or Alt makes the
    // shortcuts below not match.
    Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_B) return toggleWrap(QStringLiteral("**"));
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_I) return toggleWrap(QStringLiteral("*"));
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) return continueList();
    QTextEdit::keyPressEvent(event);
}

void ProseTextView::resizeEvent(QResizeEvent* event) {
    // The first resize, on being shown, would lay the whole text out again at the width it is
    // already laid out at: a long block would take as long again to open.
    if (event->oldSize().width() != event->size().width() &&
        std::ceil(document()->textWidth()) == viewport()->width()) {
        // Told that the width has not changed, QTextEdit skips its relayout but still learns the
        // real change in height.
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        return QTextEdit::resizeEvent(&sameWidth);
    }
    QTextEdit::resizeEvent(event);
}

void ProseTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // Another window or a menu taking the keyboard is no end of the edit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (onBlurCommit) onBlurCommit();
}

void ProseTextView::mousePressEvent(QMouseEvent* event) {
    // Qt reports the Command key as ControlModifier on macOS. A click that hits no link goes on to
    // place the caret as usual.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))
        if (std::optional<QUrl> url = linkURL(cursorForPosition(event->position().toPoint()).position())) {
            if (onCmdClickLink) onCmdClickLink(*url);
            return;
        }
    QTextEdit::mousePressEvent(event);
}

} // namespace tarlo
