#include "app/editors/SourceTextMirror.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tarlo {

namespace {

constexpr QChar breakUnit = QChar::ParagraphSeparator;

bool keptByDocument(QChar c) {
    return c == QChar::Null || c == QChar(0xFDD0) || c == QChar(0xFDD1) ||
           c == QChar::ObjectReplacementCharacter;
}

QString lineEndingOf(const QString& text) {
    qsizetype pairs = text.count(QStringLiteral("\r\n"));
    return pairs > 0 && pairs * 2 >= text.count(QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                   : QStringLiteral("\n");
}

std::pair<qsizetype, qsizetype> commonEnds(const QString& a, const QString& b) {
    qsizetype shorter = std::min(a.size(), b.size()), prefix = 0, suffix = 0;
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    return {prefix, suffix};
}

} // namespace

SourceTextMirror::SourceTextMirror(QTextDocument* document) : QObject(document), document_(document) {
    starts_ = {0};
    newline_ = QStringLiteral("\n");
    takeText(QString());
    showDisplay();
    document_->documentLayout(); // the document reports changes only once it has a layout
    connect(document_, &QTextDocument::contentsChange, this, &SourceTextMirror::contentsChange);
}

QString SourceTextMirror::displayOf(const QString& text, std::vector<int>* starts) {
    const qsizetype size = text.size();
    QString display(size, Qt::Uninitialized);
    QChar* out = display.data();
    const QChar* in = text.constData();
    if (starts) starts->resize(size_t(size) + 1);
    int* start = starts ? starts->data() : nullptr;
    qsizetype shown = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (start) start[shown] = int(i);
        QChar c = in[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < size && in[i + 1] == QLatin1Char('\n')) ++i;
            c = breakUnit;
        } else if (c == QLatin1Char('\n')) {
            c = breakUnit;
        } else if (keptByDocument(c)) {
            c = QChar::ReplacementCharacter;
        } else if (c == QChar::ByteOrderMark) {
            // The document drops a byte-order mark; an invisible joiner stands in for it.
            c = QChar(0x2060);
        }
        out[shown++] = c;
    }
    display.truncate(shown);
    if (starts) {
        start[shown] = int(size);
        starts->resize(size_t(shown) + 1);
    }
    return display;
}

void SourceTextMirror::takeText(QString text) {
    text_ = std::move(text);
    display_ = displayOf(text_, &starts_);
}

void SourceTextMirror::show(const QString& text) {
    if (text == text_ && document_->toRawText() == display_) return;
    newline_ = lineEndingOf(text);
    takeText(text);
    showDisplay();
}

// Brings the document to display_ by replacing the one run where they differ.
void SourceTextMirror::showDisplay() {
    QString shown = document_->toRawText();
    if (shown == display_) return;
    auto [prefix, suffix] = commonEnds(shown, display_);
    QString middle = display_.mid(prefix, display_.size() - prefix - suffix);
    middle.replace(breakUnit, QLatin1Char('\n'));
    applying_ = true;
    QTextCursor cursor(document_);
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(shown.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(middle);
    applying_ = false;
}

void SourceTextMirror::contentsChange(int position, int removed, int added) {
    if (applying_) return;
    QString shown = document_->toRawText();
    if (shown == display_) return; // formats only
    qsizetype old = display_.size(), now = shown.size();
    // The document may report a wider run than changed, reaching its own final break.
    qsizetype at = std::clamp<qsizetype>(position, 0, std::min(old, now));
    qsizetype gone = std::min<qsizetype>(removed, old - at), came = std::min<qsizetype>(added, now - at);
    if (old - gone + came != now) {
        auto [prefix, suffix] = commonEnds(display_, shown);
        at = prefix;
        gone = old - prefix - suffix;
        came = now - prefix - suffix;
    }
    while (gone > 0 && came > 0 && display_[at] == shown[at]) ++at, --gone, --came;
    while (gone > 0 && came > 0 && display_[at + gone - 1] == shown[at + came - 1]) --gone, --came;

    int from = starts_[size_t(at)], to = starts_[size_t(at + gone)];
    QString typed = shown.mid(at, came);
    typed.replace(breakUnit, newline_);
    QString text = text_;
    text.replace(from, to - from, typed);
    // A lone CR just before a new line feed would pair with it into one break: it becomes a
    // line feed itself, as the document shows it.
    if (from > 0 && text[from - 1] == QLatin1Char('\r') && from < text.size() &&
        text[from] == QLatin1Char('\n'))
        text[from - 1] = QLatin1Char('\n');
    takeText(std::move(text));
    if (display_ != shown) showDisplay(); // never expected; the document follows the text
    emit edited();
}

} // namespace tarlo
