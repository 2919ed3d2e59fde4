/*
 * Turns one cell's inline Markdown into shown characters plus format ranges, and separately lists
 * its link targets. parseInto scans from left to right and hands each possible opener to
 * tryConstruct, which recurses into parseInto for most content with the styles combined; a failed
 * attempt leaves the character literal. attributed wraps parse in a process-wide cache guarded by
 * a mutex. linkDestinations takes no part in that path and reads the source with cmark.
 */
#include "app/tables/TableInlineText.h"

#include <QRegularExpression>
#include <QTextCharFormat>

#include <cmark-gfm.h>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarlo::MarkdownTableInlineText {

namespace {

constexpr size_t kCacheLimit = 2048;

// Bits, so nested constructs combine: bold inside a link is 1 | 16 = 17, and append turns that
// into a single range carrying both formats.
enum Style : unsigned { kBold = 1, kItalic = 2, kCode = 4, kStrike = 8, kLink = 16 };

struct Builder {
    InlineText out;
    void append(const QString& piece, unsigned style) {
        // An empty piece is skipped so that no range of length zero arises.
        if (piece.isEmpty()) return;
        int start = static_cast<int>(out.text.size());
        out.text += piece;
        if (!style) return;
        QTextCharFormat f;
        if (style & kBold) f.setFontWeight(QFont::Bold);
        if (style & kItalic) f.setFontItalic(true);
        if (style & kStrike) f.setFontStrikeOut(true);
        if (style & kCode) f.setFontFixedPitch(true), f.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
        if (style & kLink) f.setFontUnderline(true), f.setProperty(QTextFormat::UserProperty, true);
        out.formats.push_back({start, static_cast<int>(piece.size()), f});
    }
};

// Both classes are needed: Unicode files the star, underscore and bracket under punctuation, but
// the backtick, tilde and less-than sign under symbols, and all of them can be escaped.
bool isPunct(QChar c) {
    return c.isPunct() || c.isSymbol();
}

// The closing delimiter run of length n for an opener at i, or -1.
qsizetype findCloser(const QString& s, qsizetype from, const QString& delimiter) {
    // A backslash skips the character after it, so an escaped delimiter does not close. A closer
    // must also leave some content and follow a non-space: in "*a *" the last star is none.
    for (qsizetype j = from; j + delimiter.size() <= s.size(); ++j) {
        if (s[j] == QLatin1Char('\\')) {
            ++j;
            continue;
        }
        if (s.mid(j, delimiter.size()) == delimiter && j > from && !s[j - 1].isSpace()) return j;
    }
    return -1;
}

// Declared early because tryHtml and tryConstruct recurse into it.
void parseInto(Builder& b, const QString& s, unsigned style);

// The style a kept inline HTML tag gives its content, as on the page.
unsigned htmlTagStyle(const QString& name) {
    static const std::unordered_map<QString, unsigned> styles{
        {QStringLiteral("b"), kBold},       {QStringLiteral("strong"), kBold},
        {QStringLiteral("i"), kItalic},     {QStringLiteral("em"), kItalic},
        {QStringLiteral("code"), kCode},    {QStringLiteral("kbd"), kCode},
        {QStringLiteral("del"), kStrike},   {QStringLiteral("s"), kStrike},
        {QStringLiteral("strike"), kStrike}};
    auto it = styles.find(name);
    return it == styles.end() ? 0 : it->second;
}

// "<b>x</b>" and its kin style their content; "<br>" is a space in a one-line cell.
qsizetype tryHtml(Builder& b, const QString& s, qsizetype i, unsigned style) {
    // \G pins the match to index i, so the pattern cannot skip ahead to a later tag.
    static const QRegularExpression tag(QStringLiteral(R"(\G<([a-zA-Z]+)[ \t]*(/?)>)"));
    QRegularExpressionMatch m = tag.match(s, i);
    if (!m.hasMatch()) return -1;
    QString name = m.captured(1).toLower();
    if (name == QLatin1String("br")) {
        b.append(QStringLiteral(" "), style);
        return m.capturedEnd();
    }
    unsigned add = htmlTagStyle(name);
    if (!add || !m.captured(2).isEmpty()) return -1;
    qsizetype close =
        s.indexOf(QStringLiteral("</") + name + QLatin1Char('>'), m.capturedEnd(), Qt::CaseInsensitive);
    if (close < 0) return -1;
    parseInto(b, s.mid(m.capturedEnd(), close - m.capturedEnd()), style | add);
    // The closing tag is three characters longer than its name: for a one-letter tag closed at
    // index 4 the result is 4 + 1 + 3 = 8, just past it.
    return close + name.size() + 3;
}

// Tries a construct at i; returns the index after it, or -1 when none starts there.
qsizetype tryConstruct(Builder& b, const QString& s, qsizetype i, unsigned style) {
    QChar c = s[i];
    if (c == QLatin1Char('<')) return tryHtml(b, s, i, style);
    if (c == QLatin1Char('`')) {
        // The span closes where the opening run's backticks next occur together, so a span opened
        // by two can hold a single one. Its content is not parsed further.
        qsizetype run = 1;
        while (i + run < s.size() && s[i + run] == QLatin1Char('`')) ++run;
        QString fence(run, QLatin1Char('`'));
        qsizetype end = s.indexOf(fence, i + run);
        if (end < 0) return -1;
        b.append(s.mid(i + run, end - i - run), style | kCode);
        return end + run;
    }
    if (c == QLatin1Char('[')) {
        qsizetype close = s.indexOf(QLatin1String("]("), i + 1);
        if (close < 0) return -1;
        qsizetype end = s.indexOf(QLatin1Char(')'), close + 2);
        if (end < 0) return -1;
        parseInto(b, s.mid(i + 1, close - i - 1), style | kLink);
        return end + 1;
    }
    // The two-character delimiters are tried first, else the first star of "**a**" would open
    // emphasis.
    for (const char* d : {"**", "__", "~~", "*", "_", "~"}) {
        QString delimiter = QString::fromLatin1(d);
        if (s.mid(i, delimiter.size()) != delimiter) continue;
        qsizetype inner = i + delimiter.size();
        if (inner >= s.size() || s[inner].isSpace()) continue;
        // "_" inside a word is a literal underscore.
        if (delimiter[0] == QLatin1Char('_') && i > 0 && s[i - 1].isLetterOrNumber()) continue;
        qsizetype end = findCloser(s, inner, delimiter);
        if (end < 0) continue;
        unsigned add = delimiter[0] == QLatin1Char('~') ? kStrike : delimiter.size() == 2 ? kBold : kItalic;
        parseInto(b, s.mid(inner, end - inner), style | add);
        return end + delimiter.size();
    }
    return -1;
}

void parseInto(Builder& b, const QString& s, unsigned style) {
    QString plain;
    for (qsizetype i = 0; i < s.size();) {
        QChar c = s[i];
        // A backslash before anything but punctuation or a symbol stays in the text as typed.
        if (c == QLatin1Char('\\') && i + 1 < s.size() && isPunct(s[i + 1])) {
            plain += s[i + 1];
            i += 2;
            continue;
        }
        if (c == QLatin1Char('`') || c == QLatin1Char('[') || c == QLatin1Char('*') ||
            c == QLatin1Char('_') || c == QLatin1Char('~') || c == QLatin1Char('<')) {
            // The attempt writes to a builder of its own, so a failure leaves b untouched. On
            // success the pending plain text goes out first and the ranges move by the length
            // before them: in "a **b**" the range starts at 0 in the probe and lands at 2.
            Builder probe;
            qsizetype next = tryConstruct(probe, s, i, style);
            if (next > 0) {
                b.append(plain, style);
                plain.clear();
                for (const auto& range : probe.out.formats) {
                    QTextLayout::FormatRange r = range;
                    r.start += static_cast<int>(b.out.text.size());
                    b.out.formats.push_back(r);
                }
                // Unstyled runs inside the probe carry the outer style already.
                b.out.text += probe.out.text;
                i = next;
                continue;
            }
        }
        plain += c;
        ++i;
    }
    b.append(plain, style);
}

// The index keys are views into the strings held by entries. List nodes do not move, so keys and
// iterators stay valid until their node is removed.
struct Cache {
    std::mutex mutex;
    std::list<std::pair<std::string, InlineText>> entries; // most recent first
    std::unordered_map<std::string_view, decltype(entries)::iterator> index;
};

} // namespace

InlineText parse(std::string_view source) {
    Builder b;
    parseInto(b, QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size())), 0);
    return b.out;
}

InlineText attributed(std::string_view source) {
    static Cache cache;
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.index.find(source); it != cache.index.end()) {
        // Relinks the node at the front without copying it, so the iterator kept in the index
        // still holds.
        cache.entries.splice(cache.entries.begin(), cache.entries, it->second);
        return it->second->second;
    }
    cache.entries.emplace_front(std::string(source), parse(source));
    cache.index.emplace(cache.entries.front().first, cache.entries.begin());
    if (cache.entries.size() > kCacheLimit) {
        // The index entry goes first, since its key views the string that pop_back frees.
        cache.index.erase(cache.entries.back().first);
        cache.entries.pop_back();
    }
    return cache.entries.front().second;
}

std::vector<std::string> linkDestinations(std::string_view source) {
    // Declared before the iterator, so the tree is freed after the iterator that walks it.
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(source.data(), source.size(), CMARK_OPT_DEFAULT), &cmark_node_free);
    std::vector<std::string> out;
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> it(cmark_iter_new(document.get()),
                                                               &cmark_iter_free);
    for (cmark_event_type e; (e = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(it.get());
        // A link is visited on entering and again on leaving; only entering counts. An empty
        // destination is left out.
        if (e == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_LINK)
            if (const char* url = cmark_node_get_url(node); url && *url) out.emplace_back(url);
    }
    return out;
}

} // namespace tarlo::MarkdownTableInlineText
