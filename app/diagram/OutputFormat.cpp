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
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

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
// AV1 speed for AVIF (0 slowest to 10 fastest). 9 is the fastest of the encoder's still-image
// mode: over a 23-million-pixel diagram it takes two thirds of 8's time for twice the bytes
// (still about PNG's), and 10 leaves that mode for one made for video, twice the bytes again.
// Full chroma for coloured images: halving it blurs coloured text (35 dB against 55). The codec
// is libavif's choice (aom here): SVT-AV1, also offered, takes only halved chroma, even sides
// and at most 16384 x 8704, and was three times slower on a 2,494 x 8,704 diagram.
constexpr int kAvifSpeed = 9;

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

// The processors this process may run on: an encoder told of more spreads its work over threads
// that then take turns on the same cores.
int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Full-range BT.601 in 16-bit fixed point: the coefficients the nclx profile below names.
struct Ycc {
    static constexpr int kYr = 19595, kYg = 38470, kYb = 7471;    // 0.299, 0.587, 0.114
    static constexpr int kUr = -11059, kUg = -21709, kUb = 32768; // -0.1687, -0.3313, 0.5
    static constexpr int kVr = 32768, kVg = -27439, kVb = -5329;  // 0.5, -0.4187, -0.0813
    static uint8_t luma(QRgb p) {
        return static_cast<uint8_t>((kYr * qRed(p) + kYg * qGreen(p) + kYb * qBlue(p) + 32768) >> 16);
    }
    // Chroma of the sum of n pixels' channels (n is 1, 2 or 4).
    static uint8_t chroma(int r, int g, int b, int n, bool red) {
        const int v = red ? kVr * r + kVg * g + kVb * b : kUr * r + kUg * g + kUb * b;
        return static_cast<uint8_t>(std::clamp(128 + (v / n + (v >= 0 ? 32768 : -32768)) / 65536, 0, 255));
    }
};

// Runs fill(first, last) over bands of an image's rows at once on the usable cores: the planes
// are filled before the encoder's own threads start, so this would otherwise run alone. Bands
// begin at even rows, as 4:2:0 pairs them. Without a thread to spare, the rest runs here.
template <typename Fill> void fillInBands(int height, const Fill& fill) {
    const int bands = std::clamp(height / 256, 1, usableCores());
    const int per = ((height + bands - 1) / bands + 1) & ~1;
    std::vector<std::thread> threads;
    int first = per;
    try {
        for (; first < height; first += per) threads.emplace_back(fill, first, std::min(height, first + per));
    } catch (const std::system_error&) {
        fill(first, height);
    }
    fill(0, std::min(height, per));
    for (std::thread& thread : threads) thread.join();
}

// Fills 4:2:0 planes from opaque 32-bit pixels; each chroma sample is that of its 2 x 2 block's
// mean colour. Done here rather than by the library, which would first need a copy of the image
// as 24-bit RGB.
void fillYcc420(const QImage& image, int firstRow, int lastRow, uint8_t* yPlane, int yStride,
                uint8_t* cbPlane, int cbStride, uint8_t* crPlane, int crStride) {
    const int width = image.width(), height = image.height();
    for (int y = firstRow; y < lastRow; y += 2) {
        const auto* row0 = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* row1 =
            y + 1 < height ? reinterpret_cast<const QRgb*>(image.constScanLine(y + 1)) : nullptr;
        uint8_t* y0 = yPlane + static_cast<size_t>(y) * static_cast<size_t>(yStride);
        uint8_t* y1 = y0 + yStride;
        uint8_t* cb = cbPlane + static_cast<size_t>(y / 2) * static_cast<size_t>(cbStride);
        uint8_t* cr = crPlane + static_cast<size_t>(y / 2) * static_cast<size_t>(crStride);
        for (int x = 0; x < width; x += 2) {
            int r = 0, g = 0, b = 0, n = 0;
            auto take = [&](const QRgb* row, uint8_t* luma, int at) {
                const QRgb p = row[at];
                luma[at] = Ycc::luma(p);
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            };
            take(row0, y0, x);
            if (x + 1 < width) take(row0, y0, x + 1);
            if (row1) {
                take(row1, y1, x);
                if (x + 1 < width) take(row1, y1, x + 1);
            }
            cb[x / 2] = Ycc::chroma(r, g, b, n, false);
            cr[x / 2] = Ycc::chroma(r, g, b, n, true);
        }
    }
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
    // Flat diagram colours gain little from the slow presets; x265 knows these names, others
    // ignore them. Its thread pool would otherwise take every core of the machine, whatever
    // this process was given.
    heif->heif_encoder_set_parameter_string(encoder.get(), "preset", kHeicPreset);
    heif->heif_encoder_set_parameter_string(encoder.get(), "x265:pools",
                                            std::to_string(usableCores()).c_str());
    const int width = image.width(), height = image.height();
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    heif_image* rawImage = nullptr;
    err = heif->heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &rawImage);
    std::unique_ptr<heif_image, decltype(heif->heif_image_release)> heifImage(rawImage,
                                                                              heif->heif_image_release);
    if (err.code == heif_error_Ok)
        err = heif->heif_image_add_plane(heifImage.get(), heif_channel_Y, width, height, 8);
    if (err.code == heif_error_Ok)
        err = heif->heif_image_add_plane(heifImage.get(), heif_channel_Cb, chromaWidth, chromaHeight, 8);
    if (err.code == heif_error_Ok)
        err = heif->heif_image_add_plane(heifImage.get(), heif_channel_Cr, chromaWidth, chromaHeight, 8);
    if (err.code == heif_error_Ok) {
        // Says how the planes were made: sRGB primaries and curve, full-range BT.601 matrix.
        std::unique_ptr<heif_color_profile_nclx, decltype(heif->heif_nclx_color_profile_free)> nclx(
            heif->heif_nclx_color_profile_alloc(), heif->heif_nclx_color_profile_free);
        nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        err = heif->heif_image_set_nclx_color_profile(heifImage.get(), nclx.get());
    }
    if (err.code != heif_error_Ok) {
        setReason(reason, err.message);
        return std::nullopt;
    }
    int yStride = 0, cbStride = 0, crStride = 0;
    uint8_t* yPlane = heif->heif_image_get_plane(heifImage.get(), heif_channel_Y, &yStride);
    uint8_t* cbPlane = heif->heif_image_get_plane(heifImage.get(), heif_channel_Cb, &cbStride);
    uint8_t* crPlane = heif->heif_image_get_plane(heifImage.get(), heif_channel_Cr, &crStride);
    fillInBands(height, [&](int first, int last) {
        fillYcc420(image, first, last, yPlane, yStride, cbPlane, cbStride, crPlane, crStride);
    });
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

// True when every pixel is a shade of grey (red, green and blue equal), as most diagrams in the
// default theme are: their colour planes would hold nothing.
bool isGrey(const QImage& image) {
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (((row[x] ^ (row[x] >> 8)) & 0xffff) != 0) return false;
    }
    return true;
}

// Fills full-resolution planes from opaque 32-bit pixels; the chroma planes are null for a
// monochrome image.
void fillYcc444(const QImage& image, int firstRow, int lastRow, uint8_t* yPlane, size_t yStride,
                uint8_t* cbPlane, size_t cbStride, uint8_t* crPlane, size_t crStride) {
    const int width = image.width();
    for (int y = firstRow; y < lastRow; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* luma = yPlane + static_cast<size_t>(y) * yStride;
        for (int x = 0; x < width; ++x) luma[x] = Ycc::luma(row[x]);
        if (!cbPlane) continue;
        uint8_t* cb = cbPlane + static_cast<size_t>(y) * cbStride;
        uint8_t* cr = crPlane + static_cast<size_t>(y) * crStride;
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            cb[x] = Ycc::chroma(qRed(p), qGreen(p), qBlue(p), 1, false);
            cr[x] = Ycc::chroma(qRed(p), qGreen(p), qBlue(p), 1, true);
        }
    }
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
    // A grey image is written without colour planes: a third of the samples to encode, and its
    // pixels come back the same.
    const bool grey = isGrey(image);
    Owned<avifImage> avif(av->avifImageCreate(static_cast<uint32_t>(image.width()),
                                              static_cast<uint32_t>(image.height()), 8,
                                              grey ? AVIF_PIXEL_FORMAT_YUV400 : AVIF_PIXEL_FORMAT_YUV444),
                          av->avifImageDestroy);
    // Says how the planes are made: sRGB primaries and curve, full-range BT.601 matrix. Filled
    // here rather than by the library, whose general conversion took a fifth of the encode.
    avif->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    avif->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    avif->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    avif->yuvRange = AVIF_RANGE_FULL;
    if (av->avifImageAllocatePlanes(avif.get(), AVIF_PLANES_YUV) != AVIF_RESULT_OK) {
        setReason(reason, "could not hold the image for AVIF");
        return std::nullopt;
    }
    fillInBands(image.height(), [&](int first, int last) {
        fillYcc444(image, first, last, avif->yuvPlanes[AVIF_CHAN_Y], avif->yuvRowBytes[AVIF_CHAN_Y],
                   grey ? nullptr : avif->yuvPlanes[AVIF_CHAN_U], avif->yuvRowBytes[AVIF_CHAN_U],
                   grey ? nullptr : avif->yuvPlanes[AVIF_CHAN_V], avif->yuvRowBytes[AVIF_CHAN_V]);
    });
    Owned<avifEncoder> encoder(av->avifEncoderCreate(), av->avifEncoderDestroy);
    int quantizer =
        static_cast<int>(std::lround((1.0 - std::clamp(quality, 0.0, 1.0)) * AVIF_QUANTIZER_WORST_QUALITY));
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->speed = kAvifSpeed;
    // Without these the encoder runs on one thread, over one tile as large as the image.
    encoder->maxThreads = usableCores();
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
