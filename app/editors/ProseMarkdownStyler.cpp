#include "app/editors/ProseMarkdownStyler.h"

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/export/CodeHighlight.h"
#include "engine/export/ProseWalk.h"

#include <QAbstractTextDocumentLayout>
#include <QPoint>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>

#include <cmark-gfm.h>

#include <algorithm>
#include <unordered_map>

namespace tarlo {

namespace {

constexpr double lineSpacing = 4.9, listSpacing = 4.9, blockSpacing = 11.2,
                 indentStep = ProseMarkdownStyler::quoteIndent;

// The document kind whose loading is switched off: a prose block never reads a file.
class ProseTextDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

cmark_node_type typeOf(cmark_node* node) {
    return cmark_node_get_type(node);
}

bool isType(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type && std::string_view(type) == name;
}

// What a Markdown block's enclosing blocks make of it.
struct BlockKinds {
    int heading = 0;
    bool code = false;
    int quote = 0; // quotes around the block
    int listDepth = 0;
    cmark_node* item = nullptr; // the innermost item, when the block opens it (valid during the walk only)
    bool ordered = false;
    int ordinal = 1;
    std::optional<bool> task; // the item's checkbox as the parser read it
};

BlockKinds kindsOf(const std::vector<cmark_node*>& blocks) {
    BlockKinds k;
    for (size_t i = blocks.size(); i-- > 0;) {
        cmark_node* b = blocks[i];
        switch (typeOf(b)) {
        case CMARK_NODE_HEADING:
            if (!k.heading) k.heading = cmark_node_get_heading_level(b);
            break;
        case CMARK_NODE_CODE_BLOCK: k.code = true; break;
        case CMARK_NODE_BLOCK_QUOTE: ++k.quote; break;
        case CMARK_NODE_LIST:
            if (k.listDepth++ == 0) k.ordered = cmark_node_get_list_type(b) == CMARK_ORDERED_LIST;
            break;
        default: break;
        }
    }
    // The marker goes before an item's first block only.
    for (size_t i = blocks.size(); i-- > 1;) {
        if (typeOf(blocks[i - 1]) != CMARK_NODE_ITEM) continue;
        cmark_node* item = blocks[i - 1];
        bool opens = true;
        for (size_t j = i; j < blocks.size(); ++j)
            if (cmark_node_first_child(blocks[j - 1]) != blocks[j]) opens = false;
        if (opens) k.item = item;
        break;
    }
    return k;
}

// The inline look of one run, read from the elements between it and its block.
struct InlineStyle {
    bool code = false, strong = false, emph = false, strike = false, kbd = false;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
    QString link;
};

// The raw inline tags that change how text looks: "<sub>", "<sup>" and "<kbd>" open before node
// among its earlier siblings (a paragraph's last few hundred), and not closed since.
void readInlineTags(cmark_node* node, InlineStyle& s) {
    int closed[3] = {0, 0, 0};
    static constexpr std::string_view kNames[3] = {"sub", "sup", "kbd"};
    int steps = 0;
    for (cmark_node* n = cmark_node_previous(node); n && steps < 256; n = cmark_node_previous(n), ++steps) {
        if (typeOf(n) != CMARK_NODE_HTML_INLINE) continue;
        const char* literal = cmark_node_get_literal(n);
        std::string tag =
            literal ? QString::fromUtf8(literal).toLower().remove(QLatin1Char(' ')).toStdString() : "";
        for (int k = 0; k < 3; ++k) {
            if (tag == "</" + std::string(kNames[k]) + ">") {
                ++closed[k];
            } else if (tag == "<" + std::string(kNames[k]) + ">") {
                if (closed[k] > 0) {
                    --closed[k];
                } else if (k == 2) {
                    s.kbd = true;
                } else if (s.vertical == QTextCharFormat::AlignNormal) {
                    s.vertical = k == 0 ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignSuperScript;
                }
            }
        }
    }
}

InlineStyle styleOf(cmark_node* node, cmark_node* block) {
    InlineStyle s;
    int steps = 0;
    for (cmark_node* n = node; n && n != block && steps < 64; n = cmark_node_parent(n), ++steps) {
        readInlineTags(n, s);
        switch (typeOf(n)) {
        case CMARK_NODE_CODE: s.code = true; break;
        case CMARK_NODE_STRONG: s.strong = true; break;
        case CMARK_NODE_EMPH: s.emph = true; break;
        case CMARK_NODE_LINK:
            if (s.link.isEmpty()) s.link = QString::fromUtf8(cmark_node_get_url(n));
            break;
        default:
            if (isType(n, "strikethrough")) s.strike = true;
            break;
        }
    }
    return s;
}

struct Run {
    QString chars;
    InlineStyle style;
    std::optional<LineRange> lines;
    // A code block's pieces by token, when its language is known: the text of each, coloured or not.
    std::vector<std::pair<QString, std::optional<CodeToken>>> tokens;
};

// A fenced code block's text in pieces by token; none when its language is unknown.
std::vector<std::pair<QString, std::optional<CodeToken>>> codePieces(cmark_node* node,
                                                                     std::string_view code) {
    std::vector<std::pair<QString, std::optional<CodeToken>>> pieces;
    const char* info = typeOf(node) == CMARK_NODE_CODE_BLOCK ? cmark_node_get_fence_info(node) : nullptr;
    if (!info || !*info) return pieces;
    std::vector<CodeSpan> spans = highlightCode(code, info);
    if (spans.empty()) return pieces;
    auto piece = [&](size_t from, size_t to, std::optional<CodeToken> token) {
        if (to <= from) return;
        QString text = QString::fromUtf8(code.data() + from, qsizetype(to - from));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        pieces.emplace_back(text, token);
    };
    size_t at = 0;
    for (const CodeSpan& span : spans) {
        piece(at, span.begin, std::nullopt);
        piece(span.begin, span.end, span.token);
        at = span.end;
    }
    piece(at, code.size(), std::nullopt);
    return pieces;
}

struct Block {
    BlockKinds kinds;
    std::vector<Run> runs;
};

// Prose shows the characters typed: "->", "=>" and "<=>" stay drawn from their signs, not as the
// interface font's arrows (which would also copy out of a PDF as arrow symbols). A run holding
// such a pair of signs is set without the font's shaping, which in Qt is what turns its
// ligatures off; other runs keep it, as joined emoji and kerning want it.
bool holdsSignPair(const QString& text) {
    static const QRegularExpression pair(QStringLiteral(R"([-<>=!|:+*/~&]{2})"));
    return text.contains(pair);
}

// Qt seeks a line's end to the end of its word, so a word far longer than a line lays out in
// time that grows with the square of its length (minutes for a line of a few megabytes). Text
// holding one breaks its lines anywhere: it is broken inside words either way.
constexpr qsizetype endlessWord = 1000;

bool holdsEndlessWord(const QString& text) {
    if (text.size() <= endlessWord) return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > endlessWord) return true;
        last = at;
    }
    return false;
}

bool holdsEndlessWord(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        QString text;
        for (const Run& r : b.runs) text += r.chars;
        if (holdsEndlessWord(text)) return true;
    }
    return false;
}

void breakLinesAnywhere(QTextDocument& doc) {
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    doc.setDefaultTextOption(option);
}

void setSourceSpan(QTextCharFormat& f, int64_t first, int64_t last) {
    f.setProperty(prose_property::sourceSpan, QPoint(int(first), int(last)));
    f.setProperty(prose_property::sourceSpanKey, int(first * 65599 + last));
}

QTextCharFormat spanFormat(const QTextCharFormat& base, const std::optional<LineRange>& lines) {
    QTextCharFormat f = base;
    if (lines) setSourceSpan(f, lines->first, lines->last);
    return f;
}

} // namespace

QPaintDevice& proseLayoutDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        return image;
    }();
    return device;
}

QColor ProseMarkdownStyler::codeTokenColor(CodeToken token, ColorScheme scheme) {
    std::array<int, 6> c = codeTokenColours(token);
    int at = scheme == ColorScheme::dark ? 3 : 0;
    return QColor(c[at], c[at + 1], c[at + 2]);
}

QFont ProseMarkdownStyler::bodyFont() {
    return diagramFont(14);
}

QFont ProseMarkdownStyler::codeFont() {
    return diagramFont(13, FontWeight::regular, true);
}

QFont ProseMarkdownStyler::headingFont(int level) {
    static constexpr double sizes[] = {26, 22, 19, 17, 14, 14};
    double size = level >= 1 && level <= 6 ? sizes[level - 1] : 14;
    return diagramFont(size, level == 1 || level == 2 ? FontWeight::bold : FontWeight::semibold);
}

QColor ProseMarkdownStyler::codeBackgroundColor(ColorScheme scheme) {
    const Appearance& a = Appearance::of(scheme);
    const QColor& u = a.textBackground;
    const QColor& o = a.primary;
    constexpr double t = 0.08;
    return QColor::fromRgbF(float(u.redF() + (o.redF() - u.redF()) * t),
                            float(u.greenF() + (o.greenF() - u.greenF()) * t),
                            float(u.blueF() + (o.blueF() - u.blueF()) * t));
}

std::optional<TaskCheckboxMark> ProseMarkdownStyler::taskCheckboxMark(std::string_view markdown, int line) {
    if (line < 1) return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[ \t]*(?:>[ \t]*)*(?:[-+*]|\d{1,9}[.)])[ \t]+\[([ xX])\](?=[ \t]|$))"));
    size_t start = 0;
    for (int n = 1; n < line; ++n) {
        size_t nl = markdown.find('\n', start);
        if (nl == std::string_view::npos) return std::nullopt;
        start = nl + 1;
    }
    if (start > markdown.size()) return std::nullopt;
    size_t end = markdown.find('\n', start);
    std::string_view text =
        markdown.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    QByteArray bytes(text.data(), qsizetype(text.size()));
    QRegularExpressionMatch m = pattern.match(QString::fromUtf8(bytes));
    if (!m.hasMatch() || m.capturedStart(1) < 0) return std::nullopt;
    // The pattern's text before the mark is ASCII, so its length in units is its length in bytes.
    size_t at = start + size_t(QString::fromUtf8(bytes).left(m.capturedStart(1)).toUtf8().size());
    return TaskCheckboxMark{at, markdown[at] != ' '};
}

std::optional<std::string> ProseMarkdownStyler::toggleTaskCheckbox(std::string_view markdown, int line) {
    std::optional<TaskCheckboxMark> mark = taskCheckboxMark(markdown, line);
    if (!mark) return std::nullopt;
    std::string out(markdown);
    out[mark->offset] = mark->checked ? ' ' : 'x';
    return out;
}

std::unique_ptr<QTextDocument> ProseMarkdownStyler::render(std::string_view markdown, ColorScheme scheme,
                                                           std::stop_token stop) {
    const Appearance& a = Appearance::of(scheme);
    auto doc = std::make_unique<ProseTextDocument>();
    doc->documentLayout()->setPaintDevice(&proseLayoutDevice());
    // No layout until the caller gives the width: one made now, without it, is thrown away then.
    doc->setPageSize(QSizeF(0, 0));
    doc->setDefaultFont(bodyFont());
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(false);

    std::vector<Block> blocks;
    cmark_node* current = nullptr;
    // Each list's last numbered item, so numbering a long list stays linear.
    std::unordered_map<cmark_node*, std::pair<cmark_node*, int>> numbered;
    bool parsed = walkProse(markdown, [&](const ProseWalkRun& r) {
        if (stop.stop_requested()) return;
        cmark_node* inner = r.blocks.back();
        if (inner != current || blocks.empty()) {
            BlockKinds kinds = kindsOf(r.blocks);
            if (kinds.item && kinds.ordered)
                if (cmark_node* list = cmark_node_parent(kinds.item)) {
                    auto [it, fresh] = numbered.try_emplace(list, cmark_node_first_child(list),
                                                            cmark_node_get_list_start(list));
                    (void)fresh;
                    auto& [item, n] = it->second;
                    for (; item && item != kinds.item; item = cmark_node_next(item)) ++n;
                    kinds.ordinal = n;
                }
            kinds.task = proseTaskChecked(kinds.item);
            blocks.push_back({kinds, {}});
            current = inner;
        }
        QString chars = QString::fromUtf8(r.chars.data(), qsizetype(r.chars.size()));
        // A hard break stays inside its block, as the rendered text's line feed.
        chars.replace(QLatin1Char('\n'), QChar::LineSeparator);
        blocks.back().runs.push_back({chars, styleOf(r.node, inner), r.lines, codePieces(r.node, r.chars)});
    });

    if (stop.stop_requested()) return nullptr;
    QTextCursor cursor(doc.get());
    if (!parsed) {
        QTextCharFormat plain;
        plain.setFont(bodyFont());
        plain.setForeground(a.primary);
        QString text = QString::fromUtf8(markdown.data(), qsizetype(markdown.size()));
        if (holdsEndlessWord(text)) breakLinesAnywhere(*doc);
        cursor.insertText(text.replace(QLatin1Char('\n'), QChar::LineSeparator), plain);
        return doc;
    }

    if (holdsEndlessWord(blocks)) breakLinesAnywhere(*doc);
    // One edit: the layout runs once at its end, not again for every run added to a block.
    cursor.beginEditBlock();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const BlockKinds& k = b.kinds;
        bool isItem = k.listDepth > 0 && k.item;
        bool nextIsItem =
            isItem && i + 1 < blocks.size() && blocks[i + 1].kinds.listDepth > 0 && blocks[i + 1].kinds.item;

        QFont font = k.heading ? headingFont(k.heading) : k.code ? codeFont() : bodyFont();
        QColor ink = !k.heading && !k.code && k.quote > 0 ? a.secondary : a.primary;
        QTextBlockFormat para;
        para.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        para.setBottomMargin(nextIsItem ? listSpacing : blockSpacing);
        // Each list and quote around a block indents it; only an item's first block starts with
        // its marker, out to the left, and the item's later blocks stand under its text.
        int depth = std::min(k.listDepth, maxNesting), quotes = std::min(k.quote, maxNesting);
        double indent = std::min(maxIndent, (depth + quotes) * indentStep + (k.code ? 12 : 0));
        double firstLine = isItem ? indent - indentStep + 4 : indent;
        para.setLeftMargin(indent);
        para.setTextIndent(firstLine - indent);
        if (k.code) para.setBackground(codeBackgroundColor(scheme));
        // A heading's level rides on its block, for page breaks that keep it with what follows.
        if (k.heading) para.setProperty(prose_property::headingLevel, k.heading);
        if (quotes > 0) para.setProperty(prose_property::quoteDepth, quotes);

        QTextCharFormat base;
        base.setFont(font);
        base.setForeground(ink);
        if (i == 0)
            cursor.setBlockFormat(para);
        else
            cursor.insertBlock(para, base);

        // The item's checkbox, when the parser saw one and its source line shows the same state.
        std::optional<ProseTaskCheckbox> box;
        std::optional<LineRange> firstLines = b.runs.empty() ? std::nullopt : b.runs.front().lines;
        if (isItem && firstLines)
            if (std::optional<bool> checked = k.task) {
                std::optional<TaskCheckboxMark> mark = taskCheckboxMark(markdown, int(firstLines->first));
                if (mark && mark->checked == *checked)
                    box = ProseTaskCheckbox{int(firstLines->first), *checked};
            }
        if (isItem) {
            QTextCharFormat marker = base;
            marker.setProperty(prose_property::synthetic, true);
            if (firstLines) setSourceSpan(marker, firstLines->first, firstLines->first);
            if (box) {
                QTextCharFormat place = marker;
                place.setForeground(Qt::transparent);
                place.setProperty(prose_property::taskCheckbox,
                                  QPoint(box->sourceLine, box->isChecked ? 1 : 0));
                cursor.insertText(QString(QChar(0x2003)), place);
                cursor.insertText(QStringLiteral("   "), marker);
            } else {
                cursor.insertText(k.ordered ? QString::number(k.ordinal) + QStringLiteral(". ")
                                            : QStringLiteral("\u2022   "),
                                  marker);
            }
        }
        for (const Run& run : b.runs) {
            if (stop.stop_requested()) return nullptr;
            QTextCharFormat f = spanFormat(base, run.lines);
            const InlineStyle& s = run.style;
            if (s.code) {
                QFont code = codeFont();
                f.setFont(code);
                f.setBackground(codeBackgroundColor(scheme));
            }
            if (s.strong || s.emph) {
                QFont styled = f.font();
                if (s.strong) styled.setWeight(QFont::Bold);
                if (s.emph) styled.setItalic(true);
                f.setFont(styled);
            }
            if (s.strike) f.setFontStrikeOut(true);
            if (holdsSignPair(run.chars)) {
                QFont signs = f.font();
                signs.setStyleStrategy(QFont::PreferNoShaping);
                f.setFont(signs);
            }
            if (s.vertical != QTextCharFormat::AlignNormal) f.setVerticalAlignment(s.vertical);
            if (s.kbd) {
                // A key as GitHub shows one: in the code font on a plate.
                QFont key = codeFont();
                key.setWeight(f.font().weight());
                f.setFont(key);
                f.setBackground(codeBackgroundColor(scheme));
            }
            if (!s.link.isEmpty()) {
                f.setAnchor(true);
                f.setAnchorHref(s.link);
                f.setForeground(a.accent);
                f.setFontUnderline(true);
            }
            if (run.tokens.empty()) {
                cursor.insertText(run.chars, f);
                continue;
            }
            for (const auto& [text, token] : run.tokens) {
                QTextCharFormat piece = f;
                if (token) piece.setForeground(codeTokenColor(*token, scheme));
                cursor.insertText(text, piece);
            }
        }
    }
    cursor.endEditBlock();
    // Without the glyph cache every tile of a long paragraph shapes the whole paragraph again.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    return doc;
}

} // namespace tarlo
