/*
 * Styles Markdown as it is typed, in two separate ways. highlightBlock lays character formats over
 * one line: the base look first, then the heading, quote or list marker, then styleInline, which
 * reads those formats back and changes them. setLineFormats puts spacing and indents from
 * lineFormat on the document's blocks themselves. Both sort a line by the same three patterns, and
 * no block state is kept, so no line's look depends on another line.
 */
#include "app/editors/ProseDraftStyler.h"

#include "app/editors/ProseMarkdownStyler.h"
#include "app/theme/Appearance.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <vector>

namespace tarlo {

namespace {

constexpr double lineSpacing = 4.9, indentStep = 22;

const QRegularExpression& rx(const char* pattern) {
    // One compiled pattern per text, for the life of the process (main thread only).
    static std::vector<std::pair<const char*, std::unique_ptr<QRegularExpression>>> table;
    // The lookup compares addresses, not text, so a pattern must be a literal or another constant
    // that stays in place; a reused buffer would get the wrong expression.
    for (auto& [p, r] : table)
        if (p == pattern) return *r;
    // The unique_ptr keeps each expression in place when the table grows, so references handed out
    // earlier stay valid.
    table.emplace_back(pattern, std::make_unique<QRegularExpression>(QString::fromUtf8(pattern)));
    return *table.back().second;
}

constexpr const char* headingPattern = R"(^(#{1,6})[ \t])";
constexpr const char* quotePattern = R"(^([ \t]*>[ \t]?))";
// The blank after the marker is required, so "**bold**" at a line's start is no list item.
constexpr const char* listPattern = R"(^([ \t]*(?:[-*+]|\d{1,3}\.)[ \t]+))";

double markerWidth(const QString& marker) {
    return std::ceil(
        QFontMetricsF(ProseMarkdownStyler::bodyFont(), &proseLayoutDevice()).horizontalAdvance(marker));
}

} // namespace

ProseDraftStyler::ProseDraftStyler(QTextDocument* document, ColorScheme scheme)
    : QSyntaxHighlighter(document), scheme_(scheme) {}

QTextCharFormat ProseDraftStyler::baseFormat(ColorScheme scheme) {
    QTextCharFormat f;
    f.setFont(ProseMarkdownStyler::bodyFont());
    f.setForeground(Appearance::of(scheme).primary);
    return f;
}

QTextBlockFormat ProseDraftStyler::lineFormat(const QString& line) {
    QTextBlockFormat f;
    f.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QRegularExpressionMatch m;
    double indent = 0, first = 0;
    if (rx(headingPattern).match(line).hasMatch()) {
    } else if ((m = rx(quotePattern).match(line)).hasMatch()) {
        indent = indentStep;
        first = std::max(0.0, indent - markerWidth(m.captured(1)));
    } else if ((m = rx(listPattern).match(line)).hasMatch()) {
        // Two leading spaces, or one tab, add a level: four spaces give k = 4 and an indent of (4
        // / 2 + 1) * 22 = 66.
        int k = 0;
        for (QChar c : line) {
            if (c == QLatin1Char(' '))
                k += 1;
            else if (c == QLatin1Char('\t'))
                k += 2;
            else
                break;
        }
        indent = (k / 2 + 1) * indentStep;
        first = std::max(0.0, indent - markerWidth(m.captured(1)));
    }
    f.setLeftMargin(indent);
    // The text indent counts from the left margin, so a negative one hangs the marker out to the
    // left. With an indent of 22 and a marker 15 wide, the first line starts at 7 and its text
    // lines up with the wrapped lines at 22. A marker wider than the indent starts at 0.
    f.setTextIndent(first - indent);
    return f;
}

void ProseDraftStyler::setLineFormats(QTextDocument& document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        // This edits the document itself, unlike the layout formats set in highlightBlock, so with
        // undo enabled it would be recorded.
        cursor.setBlockFormat(lineFormat(block.text()));
    }
}

void ProseDraftStyler::highlightBlock(const QString& text) {
    const Appearance& a = Appearance::of(scheme_);
    QTextCharFormat base = baseFormat(scheme_);
    setFormat(0, int(text.size()), base);
    if (text.trimmed().isEmpty()) return;
    QRegularExpressionMatch m;
    if ((m = rx(headingPattern).match(text)).hasMatch()) {
        QFont heading = ProseMarkdownStyler::headingFont(int(m.capturedLength(1)));
        QTextCharFormat f = base;
        f.setFont(heading);
        setFormat(0, int(text.size()), f);
        f.setForeground(a.tertiary);
        setFormat(0, int(m.capturedLength()), f);
        // Comes last because it builds on the formats already set: bold inside a heading keeps the
        // heading's size.
        styleInline(text);
        return;
    }
    if ((m = rx(quotePattern).match(text)).hasMatch()) {
        QTextCharFormat f = base;
        f.setForeground(a.secondary);
        setFormat(0, int(text.size()), f);
        f.setForeground(a.tertiary);
        setFormat(0, int(m.capturedLength(1)), f);
    } else if ((m = rx(listPattern).match(text)).hasMatch()) {
        QTextCharFormat f = base;
        f.setForeground(a.secondary);
        setFormat(0, int(m.capturedLength(1)), f);
    }
    styleInline(text);
}

void ProseDraftStyler::styleInline(const QString& text) {
    const Appearance& a = Appearance::of(scheme_);
    enum Kind { code, link, bold, italic, strike };
    // The order ranks the marks, as a match overlapping an earlier one is dropped. In "**a**" bold
    // takes 0 to 5, so the italic match "*a*" at 1 to 4 is left out; stars inside a code span stay
    // plain in the same way.
    static const std::pair<Kind, const char*> patterns[] = {
        {code, R"(`[^`\n]+`)"},
        {link, R"(\[([^\]\n]+)\]\(([^)\n]+)\))"},
        {bold, R"(\*\*([^*\n]+(?:\*[^*\n]+)*)\*\*)"},
        {italic, R"(\*([^*\n]+)\*)"},
        {strike, R"(~~([^~\n]+)~~)"},
    };
    std::vector<std::pair<qsizetype, qsizetype>> used;
    auto free = [&](qsizetype s, qsizetype e) {
        // The ranges are half-open, so marks that only touch do not overlap.
        for (auto [us, ue] : used)
            if (s < ue && us < e) return false;
        return true;
    };
    auto tint = [&](qsizetype s, qsizetype n, const QColor& c) {
        // Goes unit by unit because formats within the range may differ, and only their colour is
        // to change.
        for (qsizetype i = s; i < s + n; ++i) {
            QTextCharFormat f = format(int(i));
            f.setForeground(c);
            setFormat(int(i), 1, f);
        }
    };
    for (auto [kind, pattern] : patterns) {
        for (auto it = rx(pattern).globalMatch(text); it.hasNext();) {
            QRegularExpressionMatch m = it.next();
            qsizetype s = m.capturedStart(), e = m.capturedEnd();
            if (!free(s, e)) continue;
            used.emplace_back(s, e);
            switch (kind) {
            case code: {
                QTextCharFormat f = format(int(s));
                f.setFont(ProseMarkdownStyler::codeFont());
                f.setBackground(ProseMarkdownStyler::codeBackgroundColor(scheme_));
                setFormat(int(s), int(e - s), f);
                tint(s, 1, a.tertiary);
                tint(e - 1, 1, a.tertiary);
                break;
            }
            case link:
                tint(s, e - s, a.tertiary);
                // Must follow the tint of the whole link, which dims the label too.
                tint(m.capturedStart(1), m.capturedLength(1), a.accent);
                break;
            case bold:
            case italic:
            case strike: {
                for (qsizetype i = m.capturedStart(1); i < m.capturedEnd(1); ++i) {
                    QTextCharFormat f = format(int(i));
                    QFont styled = f.font();
                    if (kind == bold) styled.setWeight(QFont::Bold);
                    if (kind == italic) styled.setItalic(true);
                    if (kind != strike)
                        f.setFont(styled);
                    else
                        f.setFontStrikeOut(true);
                    setFormat(int(i), 1, f);
                }
                tint(s, m.capturedStart(1) - s, a.tertiary);
                tint(m.capturedEnd(1), e - m.capturedEnd(1), a.tertiary);
                break;
            }
            }
        }
    }
}

} // namespace tarlo
