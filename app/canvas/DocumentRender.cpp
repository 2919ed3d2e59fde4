#include "app/canvas/DocumentRender.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ImageCard.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/KindEnv.h"
#include "app/theme/Appearance.h"
#include "engine/text/Text.h"

#include <QGraphicsRectItem>
#include <QPainter>

#include <cmath>

namespace tarlo {

namespace {

QImage render(const TarloDocument& document, CardEnvironment env, double scale,
              const std::string* documentPath, const ImageLimit& limit) {
    if (!std::isfinite(scale) || !(scale > 0)) throw std::runtime_error("invalid image scale");
    env.staticRender = true;
    env.kinds = KindSettings::read(); // images follow the stored switches, as the app does
    // No scene: the tool runs without the widgets application a scene needs.
    CommentStore comments; // outlives the canvas that reads it
    QGraphicsRectItem root;
    DocumentCanvas canvas(&root, nullptr);
    canvas.setEnvironment(env);
    // The document's comments, found again in this text as the window finds them: prose cards
    // draw their highlights, and pins stand where the window puts them. The store is bound to no
    // document, so drawing an image writes nothing.
    bool showsComments = documentPath && env.kinds.hintsVisible;
    if (showsComments) {
        CommentStore::waitForSaved();
        comments.setComments(readCommentSidecar(CommentStore::sidecarPath(*documentPath)).comments);
        comments.resolveAnchors(document);
        canvas.setCommentStore(&comments);
    }
    canvas.setDocument(document);
    if (env.leftOut) {
        env.leftOut->clear();
        for (size_t i = 0; i < canvas.document().blocks.size(); ++i)
            if (auto* image = dynamic_cast<ImageCard*>(canvas.card(static_cast<int>(i))))
                if (!image->leftOut().empty()) env.leftOut->push_back(image->leftOut());
    }
    QSizeF size = canvas.contentSize();
    checkImageSize(size.width(), size.height(), scale, limit);
    double w = std::ceil(size.width() * scale), h = std::ceil(size.height() * scale);
    QImage image(std::max(1, int(w)), std::max(1, int(h)), QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error("could not allocate the image");
    prepareDiagramImage(image);
    image.fill(Appearance::of(env.scheme).textBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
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
    painter.end();
    return image;
}

} // namespace

QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale) {
    return render(document, std::move(env), scale, nullptr, {});
}

QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale,
                           const std::string& documentPath, const ImageLimit& limit) {
    return render(document, std::move(env), scale, &documentPath, limit);
}

} // namespace tarlo
