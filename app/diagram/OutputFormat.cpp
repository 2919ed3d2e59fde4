#include "app/diagram/OutputFormat.h"

#include "app/diagram/EncoderLibraries.h"
#include "app/diagram/PngWriter.h"

#include "engine/text/Text.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace tarlo {

namespace {

// AV1 frame headers cannot hold a longer side; strips of this length were tried and encode with
// both installed encoders, so HEIC keeps the same bound.
constexpr int kMaxAvifSide = 65536;
constexpr int kMaxHeicSide = 65536;
// Pixels of one HEIC or AVIF image: their encoders hold about 30 bytes per pixel (the image as
// YUV planes, the encoder's reference and analysis copies), so this keeps one under 1 GB.
constexpr double kMaxEncoderPixels = 32'000'000;

// Qt's TIFF writer: 1 is LZW, lossless and understood by every reader.
constexpr int kTiffLzw = 1;
// x265 preset for HEIC. Diagrams are flat colour and sharp edges, which the slower presets
// compress a fifth smaller for three times the time: 90 s for a 25-million-pixel image.
constexpr const char* kHeicPreset = "ultrafast";
// AV1 speed for AVIF (0 slowest to 10 fastest).
constexpr int kAvifSpeed = 8;

struct FormatInfo {
    OutputFormat format;
    const char* name;
    const char* extension;
    bool lossy;
    bool vector = false;
};

constexpr FormatInfo kFormats[] = {
    {OutputFormat::png, "png", "png", false},       {OutputFormat::jpeg, "jpeg", "jpg", true},
    {OutputFormat::tiff, "tiff", "tiff", false},    {OutputFormat::heic, "heic", "heic", true},
    {OutputFormat::avif, "avif", "avif", true},     {OutputFormat::svg, "svg", "svg", false, true},
    {OutputFormat::pdf, "pdf", "pdf", false, true},
};

const FormatInfo& info(OutputFormat format) {
    return kFormats[static_cast<int>(format)];
}

void setReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// Asking the writer for this one format loads at most its plugin; the list of all formats would
// load every image plugin.
std::optional<QByteArray> encodeWithQt(const QImage& image, const char* qtFormat, int quality,
                                       int compression, std::string* reason) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (!writer.canWrite()) {
        setReason(reason, std::string("no ") + qtFormat + " encoder is installed");
        return std::nullopt;
    }
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    if (!writer.write(image)) {
        setReason(reason, writer.errorString().toStdString());
        return std::nullopt;
    }
    return bytes;
}

int percent(double quality) {
    return static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
}

template <typename T> using Owned = std::unique_ptr<T, void (*)(T*)>;

heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The image as opaque 32-bit pixels (0xffRRGGBB), without a copy when it is already so.
QImage opaque32(const QImage& image) {
    if (image.format() == QImage::Format_RGB32) return image;
    return image.hasAlphaChannel() ? flattenedOnWhite(image) : image.convertToFormat(QImage::Format_RGB32);
}

std::optional<QByteArray> encodeHeic(const QImage& source, double quality, std::string* reason) {
    const HeifLibrary* heif = heifLibrary(reason);
    if (!heif) return std::nullopt;
    if (!heif->heif_have_encoder_for_format(heif_compression_HEVC)) {
        setReason(reason, "no HEIC encoder is installed");
        return std::nullopt;
    }
    const QImage image = opaque32(source);
    Owned<heif_context> context(heif->heif_context_alloc(), heif->heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    heif_error err =
        heif->heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
    Owned<heif_encoder> encoder(rawEncoder, heif->heif_encoder_release);
    if (err.code != heif_error_Ok) {
        setReason(reason, err.message);
        return std::nullopt;
    }
    heif->heif_encoder_set_lossy_quality(encoder.get(), percent(quality));
    // Flat diagram colours gain little from the slow presets; x265 knows this name, others ignore it.
    heif->heif_encoder_set_parameter_string(encoder.get(), "preset", kHeicPreset);
    heif_image* rawImage = nullptr;
    err = heif->heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                                  heif_chroma_interleaved_RGB, &rawImage);
    std::unique_ptr<heif_image, decltype(heif->heif_image_release)> heifImage(rawImage,
                                                                              heif->heif_image_release);
    if (err.code == heif_error_Ok)
        err = heif->heif_image_add_plane(heifImage.get(), heif_channel_interleaved, image.width(),
                                         image.height(), 8);
    if (err.code != heif_error_Ok) {
        setReason(reason, err.message);
        return std::nullopt;
    }
    int stride = 0;
    uint8_t* plane = heif->heif_image_get_plane(heifImage.get(), heif_channel_interleaved, &stride);
    // Row by row from the drawn pixels: a converted copy of a large image would cost as much
    // memory as the plane itself.
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* to = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < image.width(); ++x, to += 3) {
            to[0] = static_cast<uint8_t>(qRed(from[x]));
            to[1] = static_cast<uint8_t>(qGreen(from[x]));
            to[2] = static_cast<uint8_t>(qBlue(from[x]));
        }
    }
    err = heif->heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), nullptr, nullptr);
    QByteArray bytes;
    if (err.code == heif_error_Ok) {
        heif_writer writer{1, &appendBytes};
        err = heif->heif_context_write(context.get(), &writer, &bytes);
    }
    if (err.code != heif_error_Ok) {
        setReason(reason, err.message);
        return std::nullopt;
    }
    return bytes;
}

// AVIF goes through libavif: libheif's AV1 path aborts inside the encoder on this platform.
std::optional<QByteArray> encodeAvif(const QImage& source, double quality, std::string* reason) {
    const AvifLibrary* av = avifLibrary(reason);
    if (!av) return std::nullopt;
    if (!av->avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE)) {
        setReason(reason, "no AVIF encoder is installed");
        return std::nullopt;
    }
    const QImage image = opaque32(source);
    Owned<avifImage> avif(av->avifImageCreate(static_cast<uint32_t>(image.width()),
                                              static_cast<uint32_t>(image.height()), 8,
                                              AVIF_PIXEL_FORMAT_YUV444),
                          av->avifImageDestroy);
    avifRGBImage rgb;
    av->avifRGBImageSetDefaults(&rgb, avif.get());
    // The drawn pixels as they lie in memory (0xffRRGGBB words, so B, G, R, A bytes on this
    // little-endian platform), read in place.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.ignoreAlpha = AVIF_TRUE;
    rgb.depth = 8;
    rgb.pixels = const_cast<uint8_t*>(image.constBits());
    rgb.rowBytes = static_cast<uint32_t>(image.bytesPerLine());
    if (av->avifImageRGBToYUV(avif.get(), &rgb) != AVIF_RESULT_OK) {
        setReason(reason, "could not convert the image for AVIF");
        return std::nullopt;
    }
    Owned<avifEncoder> encoder(av->avifEncoderCreate(), av->avifEncoderDestroy);
    int quantizer =
        static_cast<int>(std::lround((1.0 - std::clamp(quality, 0.0, 1.0)) * AVIF_QUANTIZER_WORST_QUALITY));
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->speed = kAvifSpeed;
    // Without these the encoder runs on one thread, over one tile as large as the image.
    encoder->maxThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    encoder->autoTiling = AVIF_TRUE;
    avifRWData output = AVIF_DATA_EMPTY;
    avifResult result = av->avifEncoderWrite(encoder.get(), avif.get(), &output);
    if (result != AVIF_RESULT_OK) {
        setReason(reason, av->avifResultToString(result));
        av->avifRWDataFree(&output);
        return std::nullopt;
    }
    QByteArray bytes(reinterpret_cast<const char*>(output.data), static_cast<qsizetype>(output.size));
    av->avifRWDataFree(&output);
    return bytes;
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
    return std::numeric_limits<int>::max();
}

double maxImagePixels(OutputFormat format) {
    if (format == OutputFormat::heic || format == OutputFormat::avif) return kMaxEncoderPixels;
    return std::numeric_limits<double>::infinity();
}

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
    if (double(image.width()) * image.height() > maxImagePixels(format)) {
        setReason(reason, "a " + std::string(formatName(format)) + " image is at most " +
                              std::to_string(std::lround(maxImagePixels(format) / 1e6)) +
                              " million pixels, so that its encoder fits in memory; this one is " +
                              std::to_string(image.width()) + " x " + std::to_string(image.height()));
        return std::nullopt;
    }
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
    case OutputFormat::heic: return encodeHeic(source, quality, reason);
    case OutputFormat::avif: return encodeAvif(source, quality, reason);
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
