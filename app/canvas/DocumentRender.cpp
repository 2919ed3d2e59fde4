#include "app/canvas/DocumentRender.h"

#include "app/canvas/ColumnLayout.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ImageCard.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/KindEnv.h"
#include "app/diagram/VectorWriter.h"
#include "app/theme/Appearance.h"
#include "engine/text/Text.h"

#include <QGraphicsRectItem>
#include <QPainter>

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

// The cards in reading order as the reading column sets them: prose at the column's width, wider
// diagrams shrunk to it, each centred.
struct ColumnCard {
    CanvasCard* card;
    QSizeF size; // after shrinking
    double shrink;
    bool prose;
};
std::vector<ColumnCard> readingColumn(DocumentCanvas& canvas, double column) {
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
        if (QSizeF size = card->size() * shrink; !size.isEmpty())
            cards.push_back({card, size, shrink, block.prose() != nullptr});
    }
    return cards;
}

} // namespace

QByteArray renderDocumentVector(const TarloDocument& document, CardEnvironment env, double scale,
                                const std::string& documentPath, OutputFormat format,
                                const std::string& title) {
    if (!std::isfinite(scale) || !(scale > 0)) throw std::runtime_error("invalid image scale");
    const QColor background = Appearance::of(env.scheme).textBackground;
    StaticCanvas drawn(document, std::move(env), &documentPath);
    // Each card under the limit its own image has: drawing it into a vector file costs as much.
    for (size_t i = 0; i < drawn.canvas.document().blocks.size(); ++i) {
        const QSizeF card = drawn.canvas.card(static_cast<int>(i))->size();
        checkImageSize(card.width(), card.height(), scale, imageLimit(format));
    }
    auto sized = [&](QSizeF size) {
        return QSize(std::max(1, int(std::ceil(size.width() * scale))),
                     std::max(1, int(std::ceil(size.height() * scale))));
    };
    if (format == OutputFormat::svg) {
        const QSize size = sized(drawn.canvas.contentSize());
        return paintSvg(size, [&](QPainter& painter) {
            painter.fillRect(QRect(QPoint(), size), background);
            painter.scale(scale, scale);
            drawn.paint(painter);
        });
    }
    const double column = ColumnLayout::proseMaxWidth, pageWidth = column + 2 * kPageMargin;
    const std::vector<ColumnCard> cards = readingColumn(drawn.canvas, column);
    std::vector<double> heights;
    std::vector<bool> keepWithNext;
    for (const ColumnCard& c : cards) {
        heights.push_back(c.size.height());
        keepWithNext.push_back(c.prose);
    }
    std::vector<PdfPage> pdf;
    for (const DocumentPage& page :
         documentPages(heights, keepWithNext, std::round(pageWidth * std::sqrt(2.0)), kPageMargin,
                       ColumnLayout::rowSpacing)) {
        const QSize size = sized(QSizeF(pageWidth, page.height));
        pdf.push_back({size, [&, page, size](QPainter& painter) {
                           painter.fillRect(QRect(QPoint(), size), background);
                           painter.scale(scale, scale);
                           for (size_t k = 0; k < page.cards.size(); ++k) {
                               const ColumnCard& c = cards[page.cards[k]];
                               painter.save();
                               painter.translate(kPageMargin + std::max(0.0, (column - c.size.width()) / 2),
                                                 page.tops[k]);
                               painter.scale(c.shrink, c.shrink);
                               c.card->paint(&painter, nullptr, nullptr);
                               painter.restore();
                           }
                       }});
    }
    return paintPdf(pdf, QString::fromStdString(title));
}

std::vector<DocumentPage> documentPages(const std::vector<double>& heights,
                                        const std::vector<bool>& keepWithNext, double pageHeight,
                                        double margin, double gap) {
    std::vector<DocumentPage> pages(1, DocumentPage{{}, {}, pageHeight});
    double y = margin;
    auto place = [&](size_t i) {
        DocumentPage& page = pages.back();
        page.cards.push_back(i);
        page.tops.push_back(y);
        y += heights[i];
        page.height = std::max(page.height, std::ceil(y + margin));
        y += gap;
    };
    for (size_t i = 0; i < heights.size(); ++i) {
        if (!pages.back().cards.empty() && y + heights[i] > pageHeight - margin) {
            // A heading or a lead-in sentence goes over with what it introduces.
            std::vector<size_t> carried;
            DocumentPage& last = pages.back();
            while (last.cards.size() > 1 && keepWithNext[last.cards.back()]) {
                carried.insert(carried.begin(), last.cards.back());
                last.cards.pop_back();
                last.tops.pop_back();
            }
            pages.push_back({{}, {}, pageHeight});
            y = margin;
            for (size_t c : carried) place(c);
        }
        place(i);
    }
    return pages;
}

QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale) {
    return render(document, std::move(env), scale, nullptr, {});
}

QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale,
                           const std::string& documentPath, const ImageLimit& limit) {
    return render(document, std::move(env), scale, &documentPath, limit);
}

} // namespace tarlo
