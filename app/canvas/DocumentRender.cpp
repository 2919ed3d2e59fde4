#include "app/canvas/DocumentRender.h"

#include "app/canvas/ColumnLayout.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/KindEnv.h"
#include "app/diagram/VectorWriter.h"
#include "app/editors/ProseMarkdownStyler.h"
#include "app/theme/Appearance.h"
#include "engine/text/Text.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsRectItem>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

// Room round the cards of a page, as the reading column leaves beside them.
constexpr double kPageMargin = ColumnLayout::sidePadding;

// The canvas of a document set up to be drawn into a file, with its comments' pins when asked.
struct StaticCanvas {
    CommentStore comments; // outlives the canvas that reads it
    QGraphicsRectItem root;
    DocumentCanvas canvas{&root, nullptr};
    bool showsComments = false;

    StaticCanvas(const TarloDocument& document, CardEnvironment env, const std::string* documentPath) {
        // One copy, shared by the canvas and the comments.
        auto shown = std::make_shared<const TarloDocument>(document);
        env.staticRender = true;
        env.kinds = KindSettings::read(); // images follow the stored switches, as the app does
        // No scene: the tool runs without the widgets application a scene needs.
        canvas.setEnvironment(env);
        // The document's comments, found again in this text as the window finds them: prose cards
        // draw their highlights, and pins stand where the window puts them. The store is bound to
        // no document, so drawing an image writes nothing.
        showsComments = documentPath && env.kinds.hintsVisible;
        if (showsComments) {
            CommentStore::waitForSaved();
            comments.setComments(readCommentSidecar(CommentStore::sidecarPath(*documentPath)).comments);
            comments.resolveAnchors(shown);
            canvas.setCommentStore(&comments);
        }
        canvas.setDocument(shown);
        if (env.leftOut) {
            env.leftOut->clear();
            for (size_t i = 0; i < canvas.document().blocks.size(); ++i)
                if (auto* image = dynamic_cast<ImageCard*>(canvas.card(static_cast<int>(i))))
                    if (!image->leftOut().empty()) env.leftOut->push_back(image->leftOut());
        }
    }

    // Every card where the canvas puts it, then the pins.
    void paint(QPainter& painter) {
        for (size_t i = 0; i < canvas.document().blocks.size(); ++i) {
            CanvasCard* card = canvas.card(static_cast<int>(i));
            painter.save();
            painter.translate(card->pos());
            card->paint(&painter, nullptr, nullptr);
            painter.restore();
        }
        if (showsComments) {
            for (const auto& [comment, center] : shownPins(comments, true))
                paintCommentBadge(painter, center, comment->number, comment->isLost());
        }
    }
};

QImage render(const TarloDocument& document, CardEnvironment env, double scale,
              const std::string* documentPath, const ImageLimit& limit) {
    if (!std::isfinite(scale) || !(scale > 0)) throw std::runtime_error("invalid image scale");
    const QColor background = Appearance::of(env.scheme).textBackground;
    StaticCanvas drawn(document, std::move(env), documentPath);
    QSizeF size = drawn.canvas.contentSize();
    checkImageSize(size.width(), size.height(), scale, limit);
    double w = std::ceil(size.width() * scale), h = std::ceil(size.height() * scale);
    QImage image(std::max(1, int(w)), std::max(1, int(h)), QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error("could not allocate the image");
    prepareDiagramImage(image);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    drawn.paint(painter);
    painter.end();
    return image;
}

// Whether a link stays live in a PDF, which makes one of every anchor it draws: web and mail
// addresses and places in the document, not the app's own (files, other documents) nor a script.
bool isPortableLink(const QString& href) {
    static const QRegularExpression portable(QStringLiteral(R"(^(https?:|mailto:|#))"),
                                             QRegularExpression::CaseInsensitiveOption);
    return portable.match(QString(href).remove(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f]"))))
        .hasMatch();
}

// The prose's other links become plain (still coloured) text.
void keepPortableLinks(const QTextDocument& shown) {
    auto& doc = const_cast<QTextDocument&>(shown); // the export's own canvas, thrown away after
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            QTextCharFormat f = fragment.charFormat();
            if (!f.isAnchor() || isPortableLink(f.anchorHref())) continue;
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            f.setAnchor(false);
            f.clearProperty(QTextFormat::AnchorHref);
            cursor.setCharFormat(f);
        }
}

// Where a prose card may go over a page break: above each line of its text but the first, and
// never between a heading and what follows it.
std::vector<CardBreak> proseBreaks(const ProseCard& card) {
    std::vector<CardBreak> breaks;
    const QTextDocument* doc = card.document();
    if (!doc) return breaks;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    bool afterHeading = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        bool heading = block.blockFormat().hasProperty(prose_property::headingLevel);
        double top = ProseCard::padding + layout->blockBoundingRect(block).top();
        QTextLayout* lines = block.layout();
        for (int l = 0; lines && l < lines->lineCount(); ++l) {
            if (l == 0 ? afterHeading : heading) continue;
            double y = top + lines->lineAt(l).y();
            if (y > ProseCard::padding + 0.5 && (breaks.empty() || y > breaks.back().y))
                breaks.push_back({y, l == 0});
        }
        afterHeading = heading;
    }
    return breaks;
}

// The cards in reading order as the reading column sets them: prose at the column's width, wider
// diagrams shrunk to it (and taller ones to pageHeight), each centred.
struct ColumnCard {
    CanvasCard* card;
    QSizeF size; // after shrinking
    double shrink;
    bool prose;
    std::vector<CardBreak> breaks;
};
std::vector<ColumnCard> readingColumn(DocumentCanvas& canvas, double column, double pageHeight) {
    namespace L = ColumnLayout;
    std::vector<ColumnCard> cards;
    for (size_t i = 0; i < canvas.document().blocks.size(); ++i) {
        CanvasCard* card = canvas.card(static_cast<int>(i));
        const DocBlock& block = canvas.document().blocks[i];
        double shrink = 1;
        if (block.prose())
            card->setAvailableWidth(column);
        else if (block.image())
            card->setAvailableWidth(L::imageWidth(column));
        else
            shrink = L::fitScale(card->size(), column);
        if (!block.prose() && card->size().height() * shrink > pageHeight)
            shrink = pageHeight / card->size().height();
        std::vector<CardBreak> breaks;
        if (auto* prose = dynamic_cast<ProseCard*>(card)) {
            if (const QTextDocument* doc = prose->document()) keepPortableLinks(*doc);
            breaks = proseBreaks(*prose);
        }
        if (QSizeF size = card->size() * shrink; !size.isEmpty())
            cards.push_back({card, size, shrink, block.prose() != nullptr, std::move(breaks)});
    }
    return cards;
}

// The part of a card from its y from to its y to, with its top at top on the page. The line at a
// cut falls on one side: lines outside the clip are not drawn, and the clip stops inside the
// spacing between lines, further than the device's rounding of it reaches.
constexpr double kCutInset = 2;
void paintSlice(QPainter& painter, const ColumnCard& c, double column, double top, double from, double to) {
    painter.save();
    painter.translate(kPageMargin + std::max(0.0, (column - c.size.width()) / 2), top);
    if (from > 0 || to < c.size.height()) {
        double clipTop = from > 0 ? kCutInset : 0,
               clipBottom = to - from - (to < c.size.height() ? kCutInset : 0);
        painter.setClipRect(
            QRectF(-kPageMargin, clipTop, c.size.width() + 2 * kPageMargin, clipBottom - clipTop));
    }
    painter.translate(0, -from);
    painter.scale(c.shrink, c.shrink);
    c.card->paint(&painter, nullptr, nullptr);
    painter.restore();
}

} // namespace

QByteArray renderDocumentVector(const TarloDocument& document, CardEnvironment env, double scale,
                                const std::string& documentPath, OutputFormat format,
                                const std::string& title, std::optional<PaperSize> paper) {
    if (!std::isfinite(scale) || !(scale > 0)) throw std::runtime_error("invalid image scale");
    const QColor background = Appearance::of(env.scheme).textBackground;
    StaticCanvas drawn(document, std::move(env), &documentPath);
    auto sized = [&](QSizeF size) {
        return QSize(std::max(1, int(std::ceil(size.width() * scale))),
                     std::max(1, int(std::ceil(size.height() * scale))));
    };
    if (format == OutputFormat::svg) {
        // One picture: each card under the limit its own image has, since drawing it into a
        // vector file costs as much.
        for (size_t i = 0; i < drawn.canvas.document().blocks.size(); ++i) {
            const QSizeF card = drawn.canvas.card(static_cast<int>(i))->size();
            checkImageSize(card.width(), card.height(), scale, imageLimit(format));
        }
        const QSize size = sized(drawn.canvas.contentSize());
        return paintSvg(size, [&](QPainter& painter) {
            painter.fillRect(QRect(QPoint(), size), background);
            painter.scale(scale, scale);
            drawn.paint(painter);
        });
    }
    // The reading column fills the paper's width; a page holds as much of it as the paper's
    // height does at that scale.
    const double column = ColumnLayout::proseMaxWidth, pageWidth = column + 2 * kPageMargin;
    const QSizeF paperSize = paperPoints(paper.value_or(localPaperSize()));
    const int paperWidth = int(std::lround(paperSize.width())),
              paperHeight = int(std::lround(paperSize.height()));
    const double fit = paperWidth / pageWidth, pageHeight = paperHeight / fit;
    const std::vector<ColumnCard> cards = readingColumn(drawn.canvas, column, pageHeight - 2 * kPageMargin);
    std::vector<double> heights;
    std::vector<bool> keepWithNext;
    std::vector<std::vector<CardBreak>> breaks;
    for (const ColumnCard& c : cards) {
        heights.push_back(c.size.height());
        keepWithNext.push_back(c.prose);
        breaks.push_back(c.breaks);
    }
    std::vector<PdfPage> pdf;
    const std::vector<DocumentPage> pages =
        documentPages(heights, keepWithNext, breaks, pageHeight, kPageMargin, ColumnLayout::rowSpacing);
    // A PDF is cut into pages: text runs over as many as it needs, and each page is under the
    // limit however long the document. A drawing is painted whole, shrunk to its page, so it
    // stays under the limit its own image has.
    for (const ColumnCard& c : cards)
        if (!c.prose)
            checkImageSize(c.card->size().width(), c.card->size().height(), scale, imageLimit(format));
    for (const DocumentPage& page : pages)
        checkImageSize(paperWidth, std::max(double(paperHeight), std::ceil(page.height * fit)), 1,
                       imageLimit(format));
    for (const DocumentPage& page : pages) {
        const QSize size(paperWidth, std::max(paperHeight, int(std::ceil(page.height * fit))));
        pdf.push_back({size, [&, page, size](QPainter& painter) {
                           painter.fillRect(QRect(QPoint(), size), background);
                           painter.scale(fit, fit);
                           for (size_t k = 0; k < page.cards.size(); ++k)
                               paintSlice(painter, cards[page.cards[k]], column, page.tops[k], page.from[k],
                                          page.to[k]);
                       }});
    }
    return paintPdf(pdf, QString::fromStdString(title));
}

namespace {

// Where a card that reaches past the room left goes over the page break: the lowest break
// between blocks that leaves at most a third of the room empty, else the lowest break.
std::optional<double> pageBreak(const std::vector<CardBreak>& breaks, double from, double room) {
    std::optional<double> line, block;
    for (const CardBreak& b : breaks) {
        if (b.y <= from) continue;
        if (b.y > from + room) break;
        line = b.y;
        if (b.betweenBlocks) block = b.y;
    }
    return block && from + room - *block <= room / 3 ? block : line;
}

} // namespace

std::vector<DocumentPage> documentPages(const std::vector<double>& heights,
                                        const std::vector<bool>& keepWithNext,
                                        const std::vector<std::vector<CardBreak>>& breaks, double pageHeight,
                                        double margin, double gap) {
    std::vector<DocumentPage> pages(1, DocumentPage{{}, {}, {}, {}, pageHeight});
    double y = margin;
    auto place = [&](size_t i, double from, double to) {
        DocumentPage& page = pages.back();
        page.cards.push_back(i);
        page.tops.push_back(y);
        page.from.push_back(from);
        page.to.push_back(to);
        y += to - from;
        page.height = std::max(page.height, std::ceil(y + margin));
        y += gap;
    };
    auto newPage = [&] {
        pages.push_back({{}, {}, {}, {}, pageHeight});
        y = margin;
    };
    for (size_t i = 0; i < heights.size(); ++i) {
        for (double from = 0;;) {
            double room = pageHeight - margin - y;
            if (heights[i] - from <= room) {
                place(i, from, heights[i]);
                break;
            }
            if (std::optional<double> cut =
                    pageBreak(i < breaks.size() ? breaks[i] : std::vector<CardBreak>(), from, room)) {
                place(i, from, *cut);
                from = *cut;
                newPage();
                continue;
            }
            DocumentPage& last = pages.back();
            if (last.cards.empty()) {
                place(i, from, heights[i]); // taller than a page and no break: a longer page
                break;
            }
            // A heading or a lead-in sentence goes over with what it introduces.
            std::vector<size_t> carried;
            while (from == 0 && last.cards.size() > 1 && keepWithNext[last.cards.back()] &&
                   last.from.back() == 0 && last.to.back() == heights[last.cards.back()]) {
                carried.insert(carried.begin(), last.cards.back());
                last.cards.pop_back();
                last.tops.pop_back();
                last.from.pop_back();
                last.to.pop_back();
            }
            newPage();
            for (size_t c : carried) place(c, 0, heights[c]);
        }
    }
    return pages;
}

std::vector<DocumentPage> documentPages(const std::vector<double>& heights,
                                        const std::vector<bool>& keepWithNext, double pageHeight,
                                        double margin, double gap) {
    return documentPages(heights, keepWithNext, {}, pageHeight, margin, gap);
}

PaperSize localPaperSize() {
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? PaperSize::letter
                                                                              : PaperSize::a4;
}

QSizeF paperPoints(PaperSize paper) {
    return paper == PaperSize::letter ? QSizeF(612, 792) : QSizeF(595.28, 841.89);
}

QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale) {
    return render(document, std::move(env), scale, nullptr, {});
}

QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale,
                           const std::string& documentPath, const ImageLimit& limit) {
    return render(document, std::move(env), scale, &documentPath, limit);
}

} // namespace tarlo
