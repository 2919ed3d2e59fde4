#include "app/diagram/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

namespace tarlo {

namespace {

// Measured on rendered diagrams: row filters make flat colour runs less repetitive, so no filter
// gives smaller files than libpng's adaptive filtering, in a third of the time. Over the showcase
// (light, dark, scale 1 and 2) level 4 writes 2% more than level 6 in about three quarters of the
// time; level 3 is faster again but writes 29% more, and level 9 saves 12% for three times the time.
// A smaller hash table and output buffer than zlib's default (memory level 8) touch about 80 KB
// less memory and, over the same images, wrote 1% less in the same time.
constexpr int kZlibLevel = 4;
constexpr int kZlibMemoryLevel = 6;
constexpr int kRowFilter = PNG_FILTER_NONE;

void append(png_structp png, png_bytep data, png_size_t size) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
void flush(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Whether every pixel of opaque 32-bit rows has equal red, green and blue.
bool allGrey(const QImage& image) {
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            if (((p >> 16) & 0xff) != (p & 0xff) || ((p >> 8) & 0xff) != (p & 0xff)) return false;
        }
    }
    return true;
}

// The header and the rows; greyRow holds one byte per pixel of opaque 32-bit rows.
void writeImage(png_structp png, png_infop info, const QImage& image, bool alpha, bool xrgb,
                QByteArray& greyRow) {
    // A drawing in greys alone (the default palette) is written one byte a pixel: a third of the
    // bytes to deflate, the same pixels.
    const bool grey = xrgb && allGrey(image);
    const int colorType = grey ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
                 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    if (grey) {
        auto* out = reinterpret_cast<png_byte*>(greyRow.data());
        const int width = image.width(), height = image.height();
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) out[x] = static_cast<png_byte>(row[x] & 0xff);
            png_write_row(png, out);
        }
        png_write_end(png, info);
        return;
    }
    if (xrgb) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 rows are B, G, R, 0xff in memory");
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < image.height(); ++y) png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
}

} // namespace

std::optional<QByteArray> encodePng(const QImage& source, std::string* reason) {
    const bool alpha = source.hasAlphaChannel();
    // Opaque 32-bit rows (what diagrams are drawn into) go to libpng as they are, which drops the
    // fourth byte and swaps to RGB itself: no converted copy, and none of the threads Qt starts
    // to convert a large image.
    const bool xrgb = source.format() == QImage::Format_RGB32;
    const QImage image =
        xrgb ? source : source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, &onError, &onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        if (reason) *reason = "could not start the PNG encoder";
        return std::nullopt;
    }
    QByteArray bytes;
    QByteArray greyRow(xrgb ? image.width() : 0, Qt::Uninitialized);
    // Only plain data lives across the jump: the image and the byte array are set up before it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (reason) *reason = error.empty() ? "the PNG encoder failed" : error;
        return std::nullopt;
    }
    png_set_write_fn(png, &bytes, &append, &flush);
    png_set_compression_level(png, kZlibLevel);
    png_set_compression_mem_level(png, kZlibMemoryLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    writeImage(png, info, image, alpha, xrgb, greyRow);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace tarlo
