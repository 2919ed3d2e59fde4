#include "app/diagram/PngWriter.h"

#include <png.h>

#include <csetjmp>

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
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
                 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    if (xrgb) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 rows are B, G, R, 0xff in memory");
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < image.height(); ++y) png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace tarlo
