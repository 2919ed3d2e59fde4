/*
 * Draws one image, or a dashed placeholder with a caption while there is no image to show. A new
 * source, folder or render mode goes through load, which clears the old result and then decodes at
 * once for a static render, or on the thread pool otherwise. The worker uses only copies and posts
 * its result back to the main thread, where ticket_ decides whether it is still wanted. The size
 * follows from image_, expected_, the caption and maxWidth_, so a change to one of them has to be
 * followed by measure, which tells listeners only when the size differs.
 */
#include "app/canvas/ImageCard.h"

#include "app/diagram/DeviceBands.h"
#include "app/theme/Appearance.h"
#include "engine/io/FileIO.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

constexpr double kPlaceholderPadding = 28;
// In megabytes, for the decoded pixels rather than the file: 8192 by 8192 at four bytes a pixel
// just fits.
constexpr int kAllocationLimitMB = 256;

QFont captionFont() {
    QFont f;
    f.setPixelSize(13);
    return f;
}

QString captionOf(const std::string& src, const std::string& alt) {
    QString s = QString::fromStdString(src);
    return alt.empty() ? s : QString::fromStdString(alt) + " — " + s;
}

// A placeholder whose caption is advance wide: on one line, or two when it is wider than the card.
QSizeF placeholderSize(double advance, double maxWidth) {
    static const double lineHeight = QFontMetricsF(captionFont()).height();
    // The 160 floor keeps short captions from making a sliver: an advance of 100 gives 160, so
    // with 28 of padding on both sides the card is 216 wide.
    double textWidth = std::min(maxWidth, std::max(160.0, advance));
    double lines = advance > textWidth ? 2 : 1;
    // 28 for the glyph's row and 8 of gap; paint starts the caption at the same 36, so the two
    // have to change together.
    return {textWidth + 2 * kPlaceholderPadding, 28 + 8 + lines * lineHeight + 2 * kPlaceholderPadding};
}

// A dark chip in the image's corner, legible on any picture.
void paintOutsideNote(QPainter& painter, const QRectF& box) {
    QFont font;
    font.setPixelSize(11);
    QFontMetricsF fm(font);
    constexpr double inset = 6, padX = 6, padY = 3;
    // The text gives up the inset and padding on both sides, so in a box 200 wide it gets at most
    // 176 and the chip 188, ending 6 short of the right edge.
    QString text = fm.elidedText(ImageCard::outsideNote(), Qt::ElideRight,
                                 std::max(0.0, box.width() - 2 * (inset + padX)));
    QRectF chip(box.left() + inset, box.top() + inset, fm.horizontalAdvance(text) + 2 * padX,
                fm.height() + 2 * padY);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawRoundedRect(chip, 4, 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(chip, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace

ImageCard::ImageCard(int blockOffset, QGraphicsItem* parent) : CanvasCard(blockOffset, parent) {
    measure();
}

std::string ImageCard::resolvedPath(const std::string& src, const std::string& sourceDir) {
    namespace fs = std::filesystem;
    fs::path p(src);
    if (!sourceDir.empty() && p.is_relative()) p = fs::path(sourceDir) / p;
    // Purely textual: "../a.png" in "/docs/x" becomes "/docs/a.png" without touching the disk, so
    // symbolic links are not followed here.
    return p.lexically_normal().string();
}

QImage ImageCard::decode(const std::string& path, std::string* why) {
    std::string bytes;
    try {
        bytes = readRepositoryFile(path, maxFileBytes);
    } catch (const FileError& e) {
        if (why) *why = e.what();
        return {};
    }
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The buffer reads from data without owning it, so data has to outlive the reader.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file; headerSize has to turn its size the same way, or
    // the card would change shape once loaded.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && why)
        *why = "it is not an image that can be read (" + reader.errorString().toStdString() + ")";
    return image;
}

QString ImageCard::outsideNote() {
    return QStringLiteral("Outside the repository");
}

QString ImageCard::caption() const {
    return captionOf(src_, alt_);
}

QSizeF ImageCard::sizeFor(std::optional<QSize> pixels, const std::string& src, const std::string& alt,
                          double maxWidth) {
    // A size with a zero side counts as no image. Otherwise the image only shrinks: 1320 by 880 at
    // a maxWidth of 660 becomes 660 by 440, while 300 by 200 stays as it is.
    if (pixels && !pixels->isEmpty()) {
        double w = std::min<double>(pixels->width(), maxWidth);
        return {w, w * pixels->height() / std::max(1, pixels->width())};
    }
    return placeholderSize(QFontMetricsF(captionFont()).horizontalAdvance(captionOf(src, alt)), maxWidth);
}

QSizeF ImageCard::estimatedPlaceholder(const std::string& src, const std::string& alt, double maxWidth) {
    constexpr double charWidth = 7; // the caption font's average
    // The caption's characters, counted in its bytes rather than made: "alt — src".
    auto characters = [](const std::string& s) {
        // Skips UTF-8 continuation bytes, so a two-byte "é" counts once.
        return std::count_if(s.begin(), s.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    // The 3 is the separator " — ": alt "Cat" with "cat.png" gives 7 + 3 + 3 = 13 characters, an
    // advance of 91.
    auto length = characters(src) + (alt.empty() ? 0 : characters(alt) + 3);
    return placeholderSize(double(length) * charWidth, maxWidth);
}

std::optional<QSize> ImageCard::headerSize(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only a regular file within the cap is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    QFile file;
    struct stat st {};
    // Checks the descriptor already open, so the file tested is the file read. The open comes last
    // because success hands the descriptor to file, which then closes it; on failure it is closed
    // by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxFileBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    // The stored size is the unturned one. The flag's bit is also set in a 270 degree turn, so
    // both quarter turns swap the sides: 4000 by 3000 becomes 3000 by 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    return size;
}

void ImageCard::expectSize(QSizeF size) {
    if (!image_.isNull() || staticRender_) return;
    expected_ = size;
    measure();
}

void ImageCard::setImage(const std::string& src, const std::string& alt) {
    bool same = src == src_;
    src_ = src;
    if (alt != alt_) {
        alt_ = alt;
        measure();
    }
    if (!same) load();
}

void ImageCard::setEnvironment(const CardEnvironment& env) {
    scheme_ = env.scheme;
    // Compared before the fields are overwritten. A change of scheme alone needs just a repaint,
    // not another read.
    bool reload = env.sourceDir != sourceDir_ || env.staticRender != staticRender_;
    sourceDir_ = env.sourceDir;
    staticRender_ = env.staticRender;
    if (reload) load();
    update();
}

void ImageCard::setAvailableWidth(double width) {
    // Never wider than 660, on the canvas (which offers 4000) as in the column.
    double w = std::clamp(width, 1.0, kMaxWidth);
    if (w == maxWidth_) return;
    maxWidth_ = w;
    expected_.reset(); // it was for another width
    measure();
}

void ImageCard::load() {
    image_ = QImage();
    expected_.reset();
    outside_ = false;
    leftOut_.clear();
    setToolTip({});
    // Dropping the old ticket expires the weak pointer held by a load still running, so its late
    // result is ignored even if the source has since changed back.
    ticket_ = std::make_shared<int>(0);
    measure();
    if (src_.empty()) return;
    // This setting is shared by every QImageReader in the process.
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    std::string path = resolvedPath(src_, sourceDir_);
    // Without the document's folder a source resolves against the working folder, and so does
    // the repository it may come from.
    std::error_code ec;
    std::string folder = sourceDir_.empty() ? std::filesystem::current_path(ec).string() : sourceDir_;
    if (staticRender_) { // an image file is being made: nothing to keep responsive
        std::string repository = repositoryFolder(folder);
        outside_ = liesOutside(path, repository);
        // Decided before decoding, so an outside file is not read for a static render. The
        // placeholder was already measured above.
        if (outside_) {
            leftOut_ = "image " + src_ + " left out: it lies outside the repository " + repository;
            return;
        }
        std::string why;
        image_ = decode(path, &why);
        if (image_.isNull()) leftOut_ = "image " + src_ + " left out: " + why;
        return measure();
    }
    QPointer<ImageCard> self(this);
    std::weak_ptr<int> ticket = ticket_;
    QThreadPool::globalInstance()->start([self, ticket, path, folder] {
        QImage image = decode(path);
        bool outside = !image.isNull() && liesOutside(path, repositoryFolder(folder));
        // Posted to the application object because the card may be gone by now; self is tested
        // only on the main thread, where the card lives.
        QMetaObject::invokeMethod(
            qApp,
            [self, ticket, image = std::move(image), outside] {
                if (!self || ticket.expired() || self->ticket_ != ticket.lock()) return;
                self->image_ = image;
                self->outside_ = outside;
                // Cleared even when decoding failed, or measure would keep the expected size
                // instead of the placeholder's.
                self->expected_.reset();
                if (outside)
                    self->setToolTip(outsideNote() +
                                     ": images made from this document show its placeholder instead.");
                self->measure();
                // When the expected size was right, measure changes nothing, so the new image
                // needs its own repaint.
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void ImageCard::measure() {
    QSizeF size =
        image_.isNull() && expected_
            ? *expected_
            : sizeFor(image_.isNull() ? std::nullopt : std::optional(image_.size()), src_, alt_, maxWidth_);
    if (size != size_) {
        // The scene must be told before the size changes, or its index would keep the old bounds.
        prepareGeometryChange();
        size_ = size;
        emit resized();
    }
}

void ImageCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QRectF box(QPointF(), size_);
    if (!image_.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Short bands: a scaled draw of more rows goes to Qt's thread pool, which costs more.
        inDeviceBands(*painter, box, 30, [&](const QRectF&) { painter->drawImage(box, image_); });
        if (outside_) paintOutsideNote(*painter, box);
        return;
    }
    const Appearance& a = Appearance::of(scheme_);
    QColor fill = a.controlBackground, border = a.secondary;
    fill.setAlphaF(0.45f);
    border.setAlphaF(0.25f);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(fill);
    QPen pen(border, 1);
    pen.setDashPattern({4, 3});
    painter->setPen(pen);
    // Moved in by half the pen's width so the border stays inside the card's bounds.
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QRectF inner =
        box.adjusted(kPlaceholderPadding, kPlaceholderPadding, -kPlaceholderPadding, -kPlaceholderPadding);
    // A framed picture glyph in place of the system's photo symbol.
    QRectF glyph(inner.center().x() - 14, inner.top(), 28, 22);
    painter->setPen(QPen(a.secondary, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(glyph, 3, 3);
    painter->drawLine(glyph.bottomLeft() + QPointF(4, -4), glyph.center() + QPointF(0, 2));
    painter->drawLine(glyph.center() + QPointF(0, 2), glyph.bottomRight() + QPointF(-4, -4));
    painter->setFont(captionFont());
    painter->setPen(a.secondary);
    painter->drawText(inner.adjusted(0, 36, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      caption());
}

} // namespace tarlo
