/*
 * Describes the export formats in one table and turns a finished image into the bytes of a bitmap
 * format. Encoding first turns away what it cannot handle (a null image, a vector format, a side
 * past the format's limit), then puts transparent images on white for the lossy formats, and last
 * hands the pixels to the PNG writer, Qt's image writer or the tiled encoders. A failure comes
 * back as an empty optional, with its wording in the caller's reason string when one was passed.
 */
#include "app/diagram/OutputFormat.h"

#include "app/diagram/PngWriter.h"
#include "app/diagram/TiledEncoders.h"

#include "engine/text/Text.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tarlo {

namespace {

// The longest side the formats' reference readers are sure to open: they refuse 32,768 pixels
// as a safety limit, though the tiled encoders would go further.
constexpr int kMaxAvifSide = 16384;
constexpr int kMaxHeicSide = 16384;
// Qt's TIFF writer: 1 is LZW, lossless and understood by every reader.
constexpr int kTiffLzw = 1;

// vector defaults to false, so the table's bitmap rows can leave it out.
struct FormatInfo {
    OutputFormat format;
    const char* name;
    const char* extension;
    bool lossy;
    bool vector = false;
};

// The rows must stand in the order of the enum, because info() uses the enumerator's value as the
// index: heic has value 3 and so reads the fourth row. A format added in the middle of one must go
// to the same place in the other.
constexpr FormatInfo kFormats[] = {
    {OutputFormat::png, "png", "png", false},       {OutputFormat::jpeg, "jpeg", "jpg", true},
    {OutputFormat::tiff, "tiff", "tiff", false},    {OutputFormat::heic, "heic", "heic", true},
    {OutputFormat::avif, "avif", "avif", true},     {OutputFormat::svg, "svg", "svg", false, true},
    {OutputFormat::pdf, "pdf", "pdf", false, true},
};

const FormatInfo& info(OutputFormat format) {
    return kFormats[static_cast<int>(format)];
}

// Takes a null reason, so the failure paths need no check of their own.
void setReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// Asking the writer for this one format loads at most its plugin; the list of all formats would
// load every image plugin.
std::optional<QByteArray> encodeWithQt(const QImage& image, const char* qtFormat, int quality,
                                       int compression, std::string* reason) {
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore has to be declared first and outlive
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (!writer.canWrite()) {
        setReason(reason, std::string("no ") + qtFormat + " encoder is installed");
        return std::nullopt;
    }
    // A negative value leaves the writer's default in place: TIFF passes -1 as quality, JPEG
    // passes -1 as compression.
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    if (!writer.write(image)) {
        setReason(reason, writer.errorString().toStdString());
        return std::nullopt;
    }
    return bytes;
}

// Maps 0...1 to Qt's 0...100 scale, clamping first: 0.8 gives 80 and 1.7 gives 100.
int percent(double quality) {
    return static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
}

// The image as opaque 32-bit pixels (0xffRRGGBB), without a copy when it is already so.
QImage opaque32(const QImage& image) {
    if (image.format() == QImage::Format_RGB32) return image;
    // The tiled encoders read rows directly as 32-bit pixels, so other layouts are converted here;
    // alpha is blended onto white rather than dropped.
    return image.hasAlphaChannel() ? flattenedOnWhite(image) : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

const std::vector<OutputFormat>& allOutputFormats() {
    static const std::vector<OutputFormat> all = {OutputFormat::png,  OutputFormat::jpeg, OutputFormat::tiff,
                                                  OutputFormat::heic, OutputFormat::avif, OutputFormat::svg,
                                                  OutputFormat::pdf};
    return all;
}

std::string_view formatName(OutputFormat format) {
    return info(format).name;
}
std::string_view fileExtension(OutputFormat format) {
    return info(format).extension;
}
bool isLossy(OutputFormat format) {
    return info(format).lossy;
}
bool isVector(OutputFormat format) {
    return info(format).vector;
}

int maxImageSide(OutputFormat format) {
    switch (format) {
    case OutputFormat::jpeg: return 65500; // the JPEG library's own bound, below the header's 65535
    case OutputFormat::avif: return kMaxAvifSide;
    case OutputFormat::heic: return kMaxHeicSide;
    case OutputFormat::png:
    case OutputFormat::tiff:
    case OutputFormat::svg:
    case OutputFormat::pdf: break;
    }
    // With no bound of their own, these formats pass the size check in encodeImage at every size.
    return std::numeric_limits<int>::max();
}

// Whole names are compared, so "jpeg2000" matches nothing.
std::optional<OutputFormat> outputFormatNamed(std::string_view name) {
    std::string n = lowercased(name);
    if (n == "png") return OutputFormat::png;
    if (n == "jpg" || n == "jpeg") return OutputFormat::jpeg;
    if (n == "tif" || n == "tiff") return OutputFormat::tiff;
    if (n == "heic" || n == "heif") return OutputFormat::heic;
    if (n == "avif") return OutputFormat::avif;
    if (n == "svg") return OutputFormat::svg;
    if (n == "pdf") return OutputFormat::pdf;
    return std::nullopt;
}

QImage flattenedOnWhite(const QImage& image) {
    if (image.width() == 0 || image.height() == 0) return {};
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    // The explicit target rectangle maps pixel for pixel even when the image carries a device
    // pixel ratio other than 1, which drawing at a point would scale by.
    painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    painter.end();
    return out;
}

std::optional<QByteArray> encodeImage(const QImage& image, OutputFormat format, double quality,
                                      std::string* reason) {
    if (image.isNull()) {
        setReason(reason, "the image is empty");
        return std::nullopt;
    }
    if (isVector(format)) {
        setReason(reason, std::string(formatName(format)) + " is drawn, not encoded from an image");
        return std::nullopt;
    }
    // Encoders fail on sizes past their format's limit with no useful word; say it first.
    if (int limit = maxImageSide(format); image.width() > limit || image.height() > limit) {
        setReason(reason, "a " + std::string(formatName(format)) + " image is at most " +
                              std::to_string(limit) + " pixels wide and high; this one is " +
                              std::to_string(image.width()) + " x " + std::to_string(image.height()));
        return std::nullopt;
    }
    // Shares the pixels with image; nothing is copied here.
    QImage source = image;
    // An opaque image is its own flattened form: no copy of a large one.
    if (isLossy(format) && image.hasAlphaChannel()) {
        QImage flat = flattenedOnWhite(image);
        if (!flat.isNull()) source = flat;
    }
    switch (format) {
    case OutputFormat::png: return encodePng(source, reason);
    case OutputFormat::tiff: return encodeWithQt(source, "tiff", -1, kTiffLzw, reason);
    case OutputFormat::jpeg: return encodeWithQt(source, "jpeg", percent(quality), -1, reason);
    case OutputFormat::heic: return encodeHeicTiles(opaque32(source), quality, reason);
    case OutputFormat::avif: return encodeAvifTiles(opaque32(source), quality, reason);
    // Already turned away above; listed so that the switch names every format.
    case OutputFormat::svg:
    case OutputFormat::pdf: break;
    }
    return std::nullopt;
}

std::string sanitizedFileName(std::string_view title) {
    std::string trimmed = trimWithLineBreaks(title);
    std::string out;
    out.reserve(trimmed.size());
    for (char c : trimmed)
        out.push_back(std::string_view("/\\:?%*|\"<>").find(c) != std::string_view::npos ? '-' : c);
    return out.empty() ? "diagram" : out;
}

} // namespace tarlo
