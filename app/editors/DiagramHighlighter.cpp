/*
 * Splits diagram source into tokens and colours them one text block at a time. highlightBlock
 * first works out from the previous block's state whether it stands inside a diagram fence; only
 * then does it call tokenAt from left to right and turn each kind into a format through formatOf.
 * A long line may span several blocks, so a block's state packs two things for the next one: a
 * Fence in the low six bits and a Carry above them. rehighlightBefore reads those stored states to
 * find how far back an edit reaches.
 */
#include "app/editors/DiagramHighlighter.h"

#include <QTextLayout>

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

#include <QTextBlock>

#include <array>

namespace tarlo {

namespace {

// Longest and most specific first, so "-->>" is one token rather than "-->" and ">".
constexpr std::array<std::u16string_view, 35> operators = {
    u"<<-->>", u"<<->>", u"-.->", u"o--o", u"x--x", u"<-->", u"..|>", u"<|--", u"--|>",
    u"<|..",   u"-->>",  u"-->",  u"->>",  u"--x",  u"--)",  u"==>",  u"--o",  u"-.-",
    u"===",    u"~~~",   u"---",  u"*--",  u"--*",  u"o--",  u"..>",  u"<..",  u":::",
    u"->",     u"-x",    u"-)",   u"--",   u"..",   u":",    u"|",    u"=",
};

// Entries must be lower case: isKeyword lowers the word before comparing, so a capital here would
// never match.
constexpr std::array<std::string_view, 67> keywords = {
    "sequencediagram",
    "flowchart",
    "graph",
    "classdiagram",
    "erdiagram",
    "statediagram",
    "architecture",
    "gantt",
    "conceptmap",
    "mindmap",
    "xychart",
    "pie",
    "table",
    "timeline",
    "journey",
    "participant",
    "actor",
    "as",
    "title",
    "desc",
    "note",
    "style",
    "hint",
    "pos",
    "payload",
    "layout",
    "over",
    "left",
    "right",
    "of",
    "service",
    "node",
    "group",
    "subgraph",
    "end",
    "classdef",
    "class",
    "linkstyle",
    "click",
    "direction",
    "state",
    "dateformat",
    "section",
    "excludes",
    "tickinterval",
    "weekday",
    "axisformat",
    "todaymarker",
    "includes",
    "weekends",
    "done",
    "active",
    "crit",
    "milestone",
    "showdata",
    "bar",
    "line",
    "horizontal",
    "vertical",
    "pk",
    "fk",
    "uk",
    "tb",
    "td",
    "bt",
    "lr",
    "rl",
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isIdentStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool isIdentChar(QChar c) {
    return isIdentStart(c) || isDigit(c);
}

QRgb rgb(double r, double g, double b) {
    return qRgb(int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5));
}

} // namespace

// The colours go by position, in the order EditorTheme declares its fields, so a field added or
// moved there must change in both lists. Each theme is built once, on the first call, and
// background keeps the value Appearance gave then.
const EditorTheme& EditorTheme::of(ColorScheme scheme) {
    static const EditorTheme dark{rgb(0.87, 0.87, 0.88),
                                  rgb(0.51, 0.55, 0.59),
                                  rgb(0.94, 0.53, 0.46),
                                  rgb(0.84, 0.79, 0.53),
                                  rgb(0.81, 0.74, 0.40),
                                  rgb(0.72, 0.73, 0.76),
                                  rgb(0.62, 0.94, 0.87),
                                  rgb(0.94, 0.51, 0.69),
                                  rgb(0.72, 0.72, 0.73),
                                  rgb(0.36, 0.85, 1.00),
                                  rgb(0.63, 0.40, 0.90),
                                  rgb(0.82, 0.66, 1.00),
                                  Appearance::of(ColorScheme::dark).windowBackground,
                                  rgb(0.19, 0.20, 0.22),
                                  rgb(0.40, 0.44, 0.51),
                                  rgb(1, 1, 1),
                                  rgb(0.33, 0.37, 0.42)};
    static const EditorTheme light{rgb(0.15, 0.15, 0.15),
                                   rgb(0.45, 0.50, 0.55),
                                   rgb(0.76, 0.24, 0.16),
                                   rgb(0.14, 0.19, 0.81),
                                   rgb(0.00, 0.05, 1.00),
                                   rgb(0.30, 0.30, 0.33),
                                   rgb(0.18, 0.05, 0.43),
                                   rgb(0.63, 0.28, 0.62),
                                   rgb(0.24, 0.13, 0.48),
                                   rgb(0.04, 0.29, 0.46),
                                   rgb(0.36, 0.15, 0.60),
                                   rgb(0.18, 0.05, 0.43),
                                   Appearance::of(ColorScheme::light).windowBackground,
                                   rgb(0.93, 0.96, 1.00),
                                   rgb(0.73, 0.84, 0.99),
                                   rgb(0, 0, 0),
                                   rgb(0.84, 0.84, 0.84)};
    return scheme == ColorScheme::dark ? dark : light;
}

QFont EditorTheme::font() {
    QFont f = diagramFont(13, FontWeight::regular, true);
    f.setPixelSize(13);
    return f;
}

DiagramHighlighter::DiagramHighlighter(QTextDocument* document, ColorScheme scheme)
    : QSyntaxHighlighter(document), scheme_(scheme) {}

void DiagramHighlighter::setScheme(ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    rehighlight();
}

bool DiagramHighlighter::isKeyword(QStringView word) {
    QString lower = word.toString().toLower();
    for (std::string_view k : keywords)
        if (lower == QLatin1String(k.data(), qsizetype(k.size()))) return true;
    return false;
}

// pos must lie before the line's end, as front() needs a character. The length is at least 1,
// which moves the loop in highlightBlock forward. Operators are tried before numbers and
// identifiers, so "--5" is "--" and "5", and "o--" at a token's start is one operator although it
// begins with a letter.
std::pair<SourceToken, int> DiagramHighlighter::tokenAt(const QString& line, int pos) {
    QStringView rest = QStringView(line).mid(pos);
    if (rest.startsWith(u"%%")) return {SourceToken::comment, int(rest.size())};
    if (rest.front() == u'"') {
        qsizetype close = rest.indexOf(u'"', 1);
        // An unclosed quote fails the later tests too and comes back as one unit of text, the sign
        // by which highlightBlock knows to seek the closing quote further on.
        if (close > 0) return {SourceToken::string, int(close + 1)};
    }
    // The array's size must equal its number of entries: a spare slot would be an empty operator,
    // which matches everywhere with length 0, and highlightBlock would never get past it.
    for (std::u16string_view op : operators)
        if (rest.startsWith(QStringView(op.data(), qsizetype(op.size()))))
            return {SourceToken::operatorToken, int(op.size())};
    int i = 0;
    // A sign counts only with a digit behind it: "-5" is one number of length 2, but in "- 5" the
    // sign becomes plain text.
    if (rest.front() == u'+' || rest.front() == u'-') i = 1;
    if (i < rest.size() && isDigit(rest[i])) {
        while (i < rest.size() && isDigit(rest[i])) ++i;
        if (i + 1 < rest.size() && rest[i] == u'.' && isDigit(rest[i + 1])) {
            ++i;
            while (i < rest.size() && isDigit(rest[i])) ++i;
        }
        return {SourceToken::number, i};
    }
    if (isIdentStart(rest.front())) {
        int n = 1;
        while (n < rest.size() && isIdentChar(rest[n])) ++n;
        return {isKeyword(rest.left(n)) ? SourceToken::keyword : SourceToken::identifier, n};
    }
    return {SourceToken::text, 1};
}

QTextCharFormat DiagramHighlighter::formatOf(SourceToken kind) const {
    const EditorTheme& t = EditorTheme::of(scheme_);
    QTextCharFormat f;
    f.setProperty(tokenProperty, int(kind));
    switch (kind) {
    case SourceToken::comment: f.setForeground(t.comment); break;
    case SourceToken::string: f.setForeground(t.string); break;
    case SourceToken::operatorToken: f.setForeground(t.operatorColor); break;
    case SourceToken::number: f.setForeground(t.number); break;
    case SourceToken::identifier: f.setForeground(t.identifier); break;
    case SourceToken::keyword: f.setForeground(t.keyword); break;
    case SourceToken::text: f.setForeground(t.text); break;
    }
    return f;
}

// A run longer than this beyond its piece is coloured only this far: the state has no more room.
constexpr int kLongestCarry = (1 << 21) - 1;

// The kind takes bits 0 to 2, the open quote bit 3, and the units start at bit 4: a string with 10
// units left gives 10 * 16 + 2 = 162. With the units capped at 21 bits, highlightBlock can shift
// the result by six more without reaching the sign bit.
int DiagramHighlighter::Carry::state() const {
    if (!token() && !openQuote) return 0;
    return std::min(units, kLongestCarry) << 4 | int(openQuote) << 3 | int(kind);
}

DiagramHighlighter::Carry DiagramHighlighter::Carry::of(int state) {
    return {SourceToken(state & 7), state >> 4, (state & 8) != 0};
}

// Three backticks around a diagram give 3 + 32 = 35. Without the cap, a count of 32 would set the
// diagram bit.
int DiagramHighlighter::Fence::state() const {
    return std::min(ticks, 31) | int(diagram) << 5;
}

DiagramHighlighter::Fence DiagramHighlighter::Fence::of(int state) {
    return {state & 31, (state & 32) != 0};
}

std::optional<DiagramHighlighter::FenceLine> DiagramHighlighter::fenceLine(const QString& line) {
    qsizetype lead = 0;
    while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t')) ++lead;
    // Only a backtick (or a wider space before one) can start a fence line.
    if (lead == line.size() || (line[lead] != u'`' && line[lead].unicode() < 0x80)) return std::nullopt;
    std::optional<FenceOpener> opener = MarkdownScanner::fenceLine(line.toStdString());
    if (!opener) return std::nullopt;
    return FenceLine{{int(std::min<int64_t>(opener->backticks, 31)),
                      startsWith(opener->info, "mermaid") || opener->info == "tarlo"},
                     !opener->info.empty()};
}

void DiagramHighlighter::highlightBlock(const QString& text) {
    const QTextBlock block = currentBlock();
    // Each paint would shape every line shown again: for emoji, a glyph load per character.
    if (QTextLayout* layout = block.layout()) layout->setCacheEnabled(true);
    const int size = int(text.size());
    const bool continues = joinsNext(block);
    // The first block's previous is an invalid block, so the function given to setJoins must
    // accept one and answer false, or the first line would never be checked for a fence.
    const bool continuation = joinsNext(block.previous());
    // Qt reports -1 where there is no state; unclamped, its bits would read as a diagram fence of
    // 31 backticks.
    const int previous = std::max(0, previousBlockState());
    // Fences as the document scanner reads them: one is closed by a fence line with at least as
    // many backticks, and a closing line with an info string opens the next.
    Fence fence = Fence::of(previous & kFenceBits);
    bool fenceLineHere = false;
    if (std::optional<FenceLine> line = continuation ? std::nullopt : fenceLine(text)) {
        if (fence.ticks == 0) {
            fence = line->fence;
            fenceLineHere = true;
        } else if (line->fence.ticks >= fence.ticks) {
            fence = line->info ? line->fence : Fence{};
            fenceLineHere = true;
        }
    }
    // Prose, other code and the fence lines themselves are no diagram language: plain text.
    if (fenceLineHere || fence.ticks == 0 || !fence.diagram) {
        setFormat(0, size, formatOf(SourceToken::text));
        // No carry is stored, so no token runs on from here. Qt goes on to the next block when a
        // state differs from the one stored before, so a newly typed fence line recolours the
        // blocks below it until the states agree again.
        setCurrentBlockState(fence.state());
        return;
    }
    const Carry in = continuation ? Carry::of(previous >> kFenceShift) : Carry{};
    Carry out{SourceToken::text, 0, in.openQuote};
    int pos = 0;
    // Colours what an earlier piece's token still covers and passes on the rest: with 250 units
    // left and a piece of 100, all 100 are coloured and 150 go out. A comment has no count and
    // takes the whole piece. A token ending exactly at the piece's end passes nothing on.
    if (in.token()) {
        const int units = in.kind == SourceToken::comment ? size : in.units;
        pos = std::min(units, size);
        setFormat(0, pos, formatOf(in.kind));
        if (in.kind == SourceToken::comment || units > size) out = {in.kind, units - pos, in.openQuote};
    }
    // Tokens read on into the next pieces: short ones within a little look-ahead, a string as far
    // as its closing quote on the line.
    constexpr int lookAhead = 64;
    QString view = text;
    QTextBlock next = block.next();
    for (bool more = continues; more && view.size() < size + lookAhead; next = next.next()) {
        view += next.text();
        more = joinsNext(next);
    }
    const bool viewReachesLineEnd = !continues || !joinsNext(next.previous());
    for (; pos < size;) {
        auto [kind, length] = tokenAt(view, pos);
        if (kind == SourceToken::text && view[pos] == u'"') {
            // The distance from the quote to the start of b. With pieces of 100 units and the
            // quote at 90, the view holds 200 and offset is 110; a closing quote at index 5 of the
            // third piece gives a string of 110 + 5 + 1 = 116 units.
            int offset = int(view.size()) - pos;
            for (QTextBlock b = next; !viewReachesLineEnd && b.isValid(); b = b.next()) {
                QString later = b.text();
                if (qsizetype close = later.indexOf(u'"'); close >= 0) {
                    kind = SourceToken::string;
                    length = offset + int(close) + 1;
                    break;
                }
                offset += int(later.size());
                if (!joinsNext(b)) break;
            }
            // The quote stays one unit of text, but the flag lets rehighlightBefore find this
            // piece again when a later edit adds the closing quote.
            if (kind == SourceToken::text) out.openQuote = true;
        }
        // A token read from the view may pass the block's end, so its format is cut there and the
        // rest carried: length 10 at 95 in a block of 100 colours 5 units and carries 5.
        setFormat(pos, std::min(length, size - pos), formatOf(kind));
        if (pos + length > size || kind == SourceToken::comment)
            out = {kind, kind == SourceToken::comment ? 0 : pos + length - size, out.openQuote};
        pos += length;
    }
    // The carry is kept only when the line goes on, so a comment cannot colour the next line; the
    // fence is kept either way.
    setCurrentBlockState(fence.state() | (continues ? out.state() << kFenceShift : 0));
}

void DiagramHighlighter::rehighlightBefore(const QTextBlock& block) {
    QTextBlock start = block.previous();
    if (!joinsNext(start)) return;
    for (QTextBlock prior = start.previous(); joinsNext(prior); prior = prior.previous()) {
        const Carry carry = Carry::of(std::max(0, prior.userState()) >> kFenceShift);
        // length() counts the block's separator, so length() - 1 is its text. If start holds 100
        // units, a string carried into it with 150 left reaches the block behind it, and the walk
        // steps back; with 100 it ends inside start, where the edit cannot change it, and the walk
        // stops.
        if (!carry.openQuote && !(carry.kind == SourceToken::string && carry.units > start.length() - 1))
            break;
        start = prior;
    }
    rehighlightBlock(start);
}

} // namespace tarlo
