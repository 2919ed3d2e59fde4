#include "app/editors/SourceTextMirror.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tarlo {

namespace {

constexpr QChar breakUnit = QChar::ParagraphSeparator;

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
    newline_ = QStringLiteral("\n");
    showDisplay();
    document_->documentLayout(); // the document reports changes only once it has a layout
    connect(document_, &QTextDocument::contentsChange, this, &SourceTextMirror::contentsChange);
}

QString SourceTextMirror::displayOf(const QString& text) {
    return SourceDisplayMap(text).display();
}

bool SourceTextMirror::joinsNext(const QTextBlock& block) const {
    return block.isValid() && map_.isJoin(block.position() + block.length() - 1);
}

QString SourceTextMirror::source(int from, int to) const {
    int start = map_.sourceAt(std::min(from, to)), end = map_.sourceAt(std::max(from, to));
    return text_.mid(start, end - start);
}

void SourceTextMirror::show(const QString& text) {
    if (text == text_ && document_->toRawText() == map_.display()) return;
    newline_ = lineEndingOf(text);
    // The pieces of lines nobody touched stay as they are.
    auto [prefix, suffix] = commonEnds(text_, text);
    std::vector<int> joins =
        map_.joinsAfterReplace(int(prefix), int(text_.size() - suffix), int(text.size() - text_.size()));
    text_ = text;
    map_ = SourceDisplayMap(text_, joins);
    showDisplay();
}

// Brings the document to the map's display by replacing the one run where they differ.
void SourceTextMirror::showDisplay() {
    QString shown = document_->toRawText();
    const QString& display = map_.display();
    if (shown == display) return;
    auto [prefix, suffix] = commonEnds(shown, display);
    QString middle = display.mid(prefix, display.size() - prefix - suffix);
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
    const QString& display = map_.display();
    if (shown == display) return; // formats only
    qsizetype old = display.size(), now = shown.size();
    // The document may report a wider run than changed, reaching its own final break.
    qsizetype at = std::clamp<qsizetype>(position, 0, std::min(old, now));
    qsizetype gone = std::min<qsizetype>(removed, old - at), came = std::min<qsizetype>(added, now - at);
    if (old - gone + came != now) {
        auto [prefix, suffix] = commonEnds(display, shown);
        at = prefix;
        gone = old - prefix - suffix;
        came = now - prefix - suffix;
    }
    // A join is never taken for a break typed in its place: it stands for no source unit.
    auto same = [&](qsizetype old, qsizetype now) {
        return display[old] == shown[now] && !map_.isJoin(int(old));
    };
    while (gone > 0 && came > 0 && same(at, at)) ++at, --gone, --came;
    while (gone > 0 && came > 0 && same(at + gone - 1, at + came - 1)) --gone, --came;

    int from = map_.sourceAt(int(at)), to = map_.sourceAt(int(at + gone));
    QString typed = shown.mid(at, came);
    typed.replace(breakUnit, newline_);
    bool changed = QStringView(text_).mid(from, to - from) != typed;
    text_.replace(from, to - from, typed);
    // A lone CR just before a new line feed would pair with it into one break: it becomes a
    // line feed itself, as the document shows it.
    if (from > 0 && text_[from - 1] == QLatin1Char('\r') && from < text_.size() &&
        text_[from] == QLatin1Char('\n')) {
        text_[from - 1] = QLatin1Char('\n');
        changed = true;
    }
    // Pieces are cut and mended after the keystroke, outside the document's own change.
    map_.edit(int(at), int(gone), typed);
    if (map_.display() != shown) showDisplay(); // never expected; the document follows the text
    if (map_.untidy() && !tidyPending_) {
        tidyPending_ = true;
        QMetaObject::invokeMethod(this, &SourceTextMirror::tidyPieces, Qt::QueuedConnection);
    }
    if (changed) emit edited();
}

// Cuts pieces grown too long and drops joins left at a line's ends, one separator at a time, so
// every cursor keeps its place in the text.
void SourceTextMirror::tidyPieces() {
    tidyPending_ = false;
    if (!map_.untidy()) return;
    const std::vector<int> target = SourceDisplayMap(text_, map_.joins()).joins();
    applying_ = true;
    std::vector<int> joins = map_.joins();
    for (size_t k = joins.size(); k-- > 0;) {
        if (std::binary_search(target.begin(), target.end(), joins[k])) continue;
        int at = map_.joinShown(k);
        joins.erase(joins.begin() + qsizetype(k));
        map_ = SourceDisplayMap(text_, joins, false);
        QTextCursor cursor(document_);
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (int join : target) {
        auto place = std::lower_bound(joins.begin(), joins.end(), join);
        if (place != joins.end() && *place == join) continue;
        const size_t k = size_t(place - joins.begin());
        joins.insert(place, join);
        map_ = SourceDisplayMap(text_, joins, false);
        QTextCursor cursor(document_);
        cursor.setPosition(map_.joinShown(k));
        cursor.insertText(QStringLiteral("\n"));
    }
    applying_ = false;
    showDisplay(); // never expected to change anything
}

} // namespace tarlo
