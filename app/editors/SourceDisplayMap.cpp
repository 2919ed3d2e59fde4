#include "app/editors/SourceDisplayMap.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tarlo {

namespace {

constexpr QChar shownBreak = QChar::ParagraphSeparator;

// Ends a block in the document: a source line break, or a paragraph separator the text holds.
bool endsBlock(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

bool keptByDocument(QChar c) {
    return c == QChar::Null || c == QChar(0xFDD0) || c == QChar(0xFDD1) ||
           c == QChar::ObjectReplacementCharacter;
}

// What laying a run out costs, in units of plain text: a code point outside the basic plane (an
// emoji, a flag's half) is shaped through the colour emoji font, each glyph loaded anew, so a key
// on a line of them laid its piece out for a quarter of a second.
constexpr int astralWeight = 15;

int64_t weightOf(const QChar* text, int from, int to) {
    int64_t weight = to - from;
    for (int i = from; i < to; ++i)
        if (text[i].isHighSurrogate()) weight += astralWeight;
    return weight;
}

// Whether a grapheme ends where before meets after. Only a few units on each side are looked at:
// enough for any grapheme a text means to hold, and a pathological one costs no more.
bool graphemeBreak(QStringView before, QStringView after) {
    constexpr qsizetype context = 32;
    if (before.isEmpty() || after.isEmpty()) return true;
    QString window = before.right(context).toString();
    window.append(after.left(context));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window);
    graphemes.setPosition(std::min(context, before.size()));
    return graphemes.isAtBoundary();
}

// Cuts [from, to) of text into pieces about pieceLength long, each cut at the grapheme boundary
// nearest its place; only a grapheme longer than pieceLength on both sides of that place is cut,
// between code points. Boundaries are looked up around each place, never walked to, so a line of
// one huge grapheme stays linear.
void cutPiece(const QString& text, int from, int to, std::vector<int>& joins) {
    const int length = to - from;
    const QChar* in = text.constData() + from;
    const int64_t weight = weightOf(in, 0, length);
    const int64_t pieces = (weight + SourceDisplayMap::pieceLength - 1) / SourceDisplayMap::pieceLength;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, in, length);
    auto boundary = [&](int at) {
        graphemes.setPosition(at);
        return graphemes.isAtBoundary();
    };
    int last = 0, unit = 0;
    int64_t reached = 0;
    for (int64_t k = 1; k < pieces; ++k) {
        // The unit where the k-th share of the weight is reached.
        const int64_t share = weight * k / pieces;
        while (unit < length && reached < share)
            reached += in[unit++].isHighSurrogate() ? 1 + astralWeight : 1;
        const int target = unit;
        if (target >= length) break;
        int at = -1;
        for (int d = 0; d <= SourceDisplayMap::pieceLength && at < 0; ++d) {
            if (target - d > last && boundary(target - d))
                at = target - d;
            else if (d > 0 && target + d < length && boundary(target + d))
                at = target + d;
        }
        if (at < 0) {
            at = target;
            if (in[at].isLowSurrogate() && in[at - 1].isHighSurrogate()) ++at;
        }
        if (at <= last || at >= length) continue;
        joins.push_back(from + at);
        last = at;
    }
}

// Appends what the document shows for source to out, noting where CR LF pairs and line breaks
// show (positions in out).
void appendShown(QStringView source, QString& out, std::vector<int>& pairs, std::vector<int>& breaks) {
    const qsizetype size = source.size(), base = out.size();
    out.resize(base + size);
    QChar* shown = out.data() + base;
    const QChar* in = source.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        QChar c = in[i];
        if (c == u'\r') {
            if (i + 1 < size && in[i + 1] == u'\n') {
                ++i;
                pairs.push_back(int(base + n));
            }
            c = shownBreak;
        } else if (c == u'\n') {
            c = shownBreak;
        } else if (keptByDocument(c)) {
            c = QChar::ReplacementCharacter;
        } else if (c == QChar::ByteOrderMark) {
            // The document drops a byte-order mark; an invisible joiner stands in for it.
            c = QChar(0x2060);
        }
        if (c == shownBreak) breaks.push_back(int(base + n));
        shown[n++] = c;
    }
    out.truncate(base + n);
}

int countBelow(const std::vector<int>& v, int value) {
    return int(std::lower_bound(v.begin(), v.end(), value) - v.begin());
}

} // namespace

SourceDisplayMap::SourceDisplayMap(const QString& text, const std::vector<int>& joins, bool tidy) {
    const int size = int(text.size());
    const QChar* in = text.constData();
    // A join inside a CR LF pair could not be shown; a tidy one also stands inside a line and
    // between code points.
    auto showable = [&](int at) {
        return at >= 0 && at <= size && !(at > 0 && at < size && in[at - 1] == u'\r' && in[at] == u'\n');
    };
    auto tidyAt = [&](int at) {
        return at > 0 && at < size && !endsBlock(in[at - 1]) && !endsBlock(in[at]) &&
               graphemeBreak(QStringView(text).left(at), QStringView(text).mid(at));
    };
    std::vector<int> chosen;
    size_t next = 0;
    int pieceStart = 0;
    auto closePiece = [&](int end) {
        if (weightOf(in, pieceStart, end) <= longestPiece) return;
        if (tidy)
            cutPiece(text, pieceStart, end, chosen);
        else
            untidy_ = true;
    };
    for (int i = 0; i <= size; ++i) {
        if (next < joins.size() && joins[next] <= i) {
            bool here = false;
            for (; next < joins.size() && joins[next] <= i; ++next) here = here || joins[next] == i;
            if (here && showable(i) && (!tidy || tidyAt(i))) {
                if (!tidyAt(i)) untidy_ = true;
                closePiece(i);
                chosen.push_back(i);
                pieceStart = i;
            }
        }
        if (i == size) {
            closePiece(size);
            break;
        }
        if (endsBlock(in[i])) {
            closePiece(i);
            if (in[i] == u'\r' && i + 1 < size && in[i + 1] == u'\n') ++i;
            pieceStart = i + 1;
        }
    }

    display_.reserve(qsizetype(size + chosen.size()));
    joinShown_.reserve(chosen.size());
    int from = 0;
    for (int join : chosen) {
        appendShown(QStringView(text).mid(from, join - from), display_, pairShown_, breakShown_);
        joinShown_.push_back(int(display_.size()));
        display_.append(shownBreak);
        from = join;
    }
    appendShown(QStringView(text).mid(from), display_, pairShown_, breakShown_);
}

std::vector<int> SourceDisplayMap::joins() const {
    std::vector<int> joins;
    joins.reserve(joinShown_.size());
    for (int shown : joinShown_) joins.push_back(sourceAt(shown));
    return joins;
}

int SourceDisplayMap::sourceAt(int shown) const {
    shown = std::clamp(shown, 0, size());
    return shown - countBelow(joinShown_, shown) + countBelow(pairShown_, shown);
}

bool SourceDisplayMap::isJoin(int shown) const {
    return std::binary_search(joinShown_.begin(), joinShown_.end(), shown);
}

int SourceDisplayMap::plainAt(int shown) const {
    shown = std::clamp(shown, 0, size());
    return shown - countBelow(joinShown_, shown);
}

int SourceDisplayMap::shownAt(int plain) const {
    // Join k stands before plain position joinShown_[k] - k, which never decreases.
    size_t lo = 0, hi = joinShown_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (joinShown_[mid] - int(mid) <= plain)
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::clamp(plain + int(lo), 0, size());
}

int SourceDisplayMap::lineStart(int line) const {
    if (line == 0) return 0;
    return line > 0 && size_t(line) <= breakShown_.size() ? breakShown_[size_t(line) - 1] + 1 : -1;
}

void SourceDisplayMap::edit(int at, int removed, QStringView source) {
    QString shown;
    std::vector<int> pairs, breaks;
    appendShown(source, shown, pairs, breaks);
    const int came = int(shown.size()), delta = came - removed;
    display_.replace(at, removed, shown);
    auto splice = [&](std::vector<int>& v, const std::vector<int>& added) {
        auto first = std::lower_bound(v.begin(), v.end(), at);
        auto last = std::lower_bound(first, v.end(), at + removed);
        for (auto it = last; it != v.end(); ++it) *it += delta;
        auto place = v.insert(v.erase(first, last), added.begin(), added.end());
        for (size_t k = 0; k < added.size(); ++k) place[qsizetype(k)] += at;
    };
    splice(joinShown_, {});
    splice(pairShown_, pairs);
    splice(breakShown_, breaks);

    // Only the pieces the edit touched can have grown too long or left a join at a line's end.
    int first = at, last = at + came;
    while (first > 0 && display_[first - 1] != shownBreak) --first;
    while (last < size() && display_[last] != shownBreak) ++last;
    auto endsLine = [&](int shown) { return shown < 0 || shown >= size() || display_[shown] == shownBreak; };
    int pieceStart = first;
    for (int i = first; i <= last; ++i) {
        if (i < last && display_[i] != shownBreak) continue;
        if (weightOf(display_.constData(), pieceStart, i) > longestPiece) untidy_ = true;
        pieceStart = i + 1;
    }
    // A join the typing left inside a grapheme (a mark typed just after it) splits what Delete
    // and the cursor take as one character.
    auto splitsGrapheme = [&](int s) {
        return !graphemeBreak(QStringView(display_).left(s), QStringView(display_).mid(s + 1));
    };
    for (int s : {first - 1, last})
        if (isJoin(s) && (endsLine(s - 1) || endsLine(s + 1) || splitsGrapheme(s))) untidy_ = true;
}

std::vector<int> SourceDisplayMap::joinsAfterReplace(int prefix, int end, int delta) const {
    std::vector<int> joins;
    joins.reserve(joinShown_.size());
    for (int j : this->joins()) {
        if (j <= prefix)
            joins.push_back(j);
        else if (j >= end)
            joins.push_back(j + delta);
    }
    return joins;
}

} // namespace tarlo
