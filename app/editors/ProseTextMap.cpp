/*
 * Turns a rendered document into plain text without its synthetic characters, and keeps two tables
 * that lead from that text to document positions and back. Both tables are filled once, in the
 * constructor, while the document is held by reference, so a map is good only while the document
 * lives and its text stays the same. A selection goes from positions to kept text and back again;
 * a search goes from kept text to document ranges. The free functions at the end turn ranges into
 * rectangles, read from the document's layout.
 */
#include "app/editors/ProseTextMap.h"

#include "app/editors/ProseMarkdownStyler.h"

#include <QAbstractTextDocumentLayout>
#include <QPoint>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace tarlo {

namespace {

QString asSpaces(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

ProseTextMap::ProseTextMap(const QTextDocument& document) : document_(document) {
    int total = document.characterCount();
    before_.assign(size_t(std::max(total, 0)) + 1, 0);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            if (f.charFormat().boolProperty(prose_property::synthetic)) continue;
            QString text = f.text();
            for (int i = 0; i < text.size(); ++i) {
                QChar c = text[i];
                // A soft line break inside a block becomes a line feed, one unit for one, so kept
                // indexes and positions stay in step.
                kept_ += c == QChar::LineSeparator ? QChar(u'\n') : c;
                position_.push_back(f.position() + i);
            }
        }
        // The break between two blocks is kept as a line feed at the separator's position; the
        // last block has none.
        if (block.next().isValid()) {
            kept_ += QLatin1Char('\n');
            position_.push_back(block.position() + block.length() - 1);
        }
    }
    size_t k = 0;
    // Positions ascend, so one forward pass fills the table. With a bullet at 0 and 1 and text at
    // 2 and 3, entries 0 to 4 are 0, 0, 0, 1, 2.
    for (size_t p = 0; p < before_.size(); ++p) {
        while (k < position_.size() && position_[k] < int(p)) ++k;
        before_[p] = int(k);
    }
}

std::pair<int, int> ProseTextMap::keptSpan(int start, int end) const {
    auto at = [&](int p) { return before_[size_t(std::clamp(p, 0, int(before_.size()) - 1))]; };
    int first = at(start);
    return {first, std::max(0, at(end) - first)};
}

std::optional<ProseSelection> ProseTextMap::selection(int start, int end) const {
    // The document's closing separator is not selectable, hence the minus one.
    if (end <= start || start < 0 || end > document_.characterCount() - 1) return std::nullopt;
    auto [i, n] = keptSpan(start, end);
    if (n == 0) return std::nullopt;
    ProseSelection s;
    s.quote = kept_.mid(i, n);
    int from = std::max(0, i - contextLength);
    s.prefix = asSpaces(kept_.mid(from, i - from));
    // Taps fewer units when the text ends sooner.
    s.suffix = asSpaces(kept_.mid(i + n, contextLength));
    // Source lines of every span the trimmed selection holds.
    int a = position_[size_t(i)], b = position_[size_t(i + n - 1)] + 1;
    for (QTextBlock block = document_.findBlock(a); block.isValid() && block.position() < b;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            // Skips fragments that only touch the half-open range at either end.
            if (f.position() + f.length() <= a || f.position() >= b) continue;
            QVariant span = f.charFormat().property(prose_property::sourceSpan);
            if (!span.isValid()) continue;
            QPoint lines = span.toPoint();
            s.blockLineRange = s.blockLineRange ? std::pair(std::min(s.blockLineRange->first, lines.x()),
                                                            std::max(s.blockLineRange->second, lines.y()))
                                                : std::pair(lines.x(), lines.y());
        }
    s.rect = proseRangeBounds(document_, a, b);
    return s;
}

// Neighbouring positions merge into one range and a skipped synthetic character splits it:
// positions 2, 3, 6 give [2, 4) and [6, 7).
std::vector<std::pair<int, int>> ProseTextMap::documentRanges(int keptStart, int keptEnd) const {
    std::vector<std::pair<int, int>> out;
    for (int k = keptStart; k < keptEnd; ++k) {
        int p = position_[size_t(k)];
        if (!out.empty() && out.back().second == p)
            out.back().second = p + 1;
        else
            out.emplace_back(p, p + 1);
    }
    return out;
}

std::vector<std::pair<int, int>> ProseTextMap::find(const ProseHighlightAnchor& anchor) const {
    if (anchor.quote.isEmpty()) return {};
    qsizetype at = -1;
    // The occurrence the comment's context chose among look-alikes, counted as it counts them
    // (overlapping ones too).
    for (qsizetype from = 0, k = 0; anchor.occurrence >= 0 && k <= anchor.occurrence; ++k, from = at + 1) {
        // Running out of occurrences leaves -1, which hands the search on to the context.
        at = kept_.indexOf(anchor.quote, from);
        if (at < 0) break;
    }
    if (at < 0 && (!anchor.prefix.isEmpty() || !anchor.suffix.isEmpty())) {
        // Context is written with spaces for line feeds; the text is searched the same way.
        QString flat = asSpaces(kept_);
        // Swapping line feeds for spaces changes no length, so a hit here is also an index into
        // the kept text.
        qsizetype hit = flat.indexOf(anchor.prefix + asSpaces(anchor.quote) + anchor.suffix);
        if (hit >= 0) at = hit + anchor.prefix.size();
    }
    // Last resort: the first occurrence, whatever surrounds it.
    if (at < 0) at = kept_.indexOf(anchor.quote);
    if (at < 0) return {};
    return documentRanges(int(at), int(at + anchor.quote.size()));
}

std::vector<QRectF> proseRangeRects(const QTextDocument& document, int start, int end) {
    std::vector<QRectF> out;
    auto* layout = document.documentLayout();
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        QTextLayout* text = block.layout();
        QPointF origin = layout->blockBoundingRect(block).topLeft();
        int from = std::max(start, block.position()) - block.position();
        // Leaves out the block's separator, which has no glyph to cover.
        int to = std::min(end, block.position() + block.length() - 1) - block.position();
        for (int l = 0; l < text->lineCount(); ++l) {
            QTextLine line = text->lineAt(l);
            int a = std::max(from, line.textStart()), b = std::min(to, line.textStart() + line.textLength());
            if (a >= b) continue;
            // In right-to-left text the later character lies further left, so the edges are put in
            // order below.
            double x0 = line.cursorToX(a), x1 = line.cursorToX(b);
            out.emplace_back(origin + QPointF(std::min(x0, x1), line.y()),
                             QSizeF(std::abs(x1 - x0), line.ascent() + line.descent()));
        }
    }
    return out;
}

QRectF proseRangeBounds(const QTextDocument& document, int start, int end) {
    QRectF bounds;
    for (const QRectF& r : proseRangeRects(document, start, end))
        bounds = bounds.isNull() ? r : bounds.united(r);
    return bounds;
}

} // namespace tarlo
