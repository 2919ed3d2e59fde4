#include "app/diagram/PngWriter.h"

#include "app/diagram/ImageMemory.h"

#include <libdeflate.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>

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
// Images whose rows fit in this many bytes are compressed whole by libdeflate: over the 311
// diagrams of a batch at scale 2 its level 4 takes about half zlib's time and writes the same
// bytes, give or take 1%. It needs all rows at once, so larger images stream through libpng.
constexpr int kDeflateLevel = 4;
constexpr size_t kWholeRowBytes = size_t{48} << 20;
constexpr size_t kIdatBytes = size_t{1} << 20; // compressed bytes per data chunk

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

void appendBigEndian(QByteArray& out, uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const unsigned char* data, size_t size) {
    appendBigEndian(out, static_cast<uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    appendBigEndian(out, libdeflate_crc32(0, out.constData() + start, size + 4));
}

// The image as PNG with its rows compressed in one piece by libdeflate; nothing when the scratch
// memory could not be had. Rows go unfiltered, as through libpng.
std::optional<QByteArray> wholePng(const QImage& image, bool alpha, bool xrgb) {
    const int width = image.width(), height = image.height();
    // Grey rows are written first, in hope; the first row with colour starts over in colour.
    // Four bytes more, as a colour pixel is stored in four bytes and the next overwrites the fourth.
    bool grey = xrgb;
    std::optional<KeptMemory> raw;
    if (grey) raw.emplace((1 + size_t(width)) * size_t(height));
    for (int y = 0; grey && y < height; ++y) {
        if (!raw->data()) return std::nullopt;
        unsigned char* out = raw->data() + size_t(y) * (1 + size_t(width));
        *out++ = 0; // filter type none
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint32_t spread = 0; // bits where red or green differ from blue
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            spread |= ((p >> 16) ^ p) | ((p >> 8) ^ p);
            out[x] = static_cast<unsigned char>(p);
        }
        grey = (spread & 0xff) == 0;
    }
    const int channels = grey ? 1 : alpha ? 4 : 3;
    const size_t rowBytes = 1 + size_t(width) * channels;
    const size_t rawBytes = rowBytes * size_t(height);
    if (!grey) {
        raw.reset();
        raw.emplace(rawBytes + 4);
        if (!raw->data()) return std::nullopt;
    }
    for (int y = 0; !grey && y < height; ++y) {
        unsigned char* out = raw->data() + size_t(y) * rowBytes;
        *out++ = 0;
        const uchar* line = image.constScanLine(y);
        if (xrgb) {
            const auto* row = reinterpret_cast<const uint32_t*>(line);
            for (int x = 0; x < width; ++x, out += 3) {
                // 0xffRRGGBB, byte-swapped and shifted, is R, G, B, 0 in memory.
                const uint32_t rgb = __builtin_bswap32(row[x]) >> 8;
                std::memcpy(out, &rgb, 4);
            }
        } else {
            std::memcpy(out, line, rowBytes - 1); // RGBA8888 or RGB888 rows, as the file has them
        }
    }
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
        ~Compressor() { libdeflate_free_compressor(c); }
    } compressor;
    if (!compressor.c) return std::nullopt;
    // Diagrams shrink many times over: an eighth of the rows' size is tried first, the bound after.
    size_t packed = 0;
    std::optional<KeptMemory> zlib;
    for (size_t room : {rawBytes / 8 + 1024, libdeflate_zlib_compress_bound(compressor.c, rawBytes)}) {
        zlib.emplace(room);
        if (!zlib->data()) return std::nullopt;
        packed = libdeflate_zlib_compress(compressor.c, raw->data(), rawBytes, zlib->data(), room);
        if (packed) break;
    }
    if (!packed) return std::nullopt;

    QByteArray png;
    png.reserve(static_cast<qsizetype>(packed + 64 + packed / kIdatBytes * 12));
    png.append("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13];
    const uint32_t fields[2] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b) header[i * 4 + b] = static_cast<unsigned char>(fields[i] >> (24 - 8 * b));
    header[8] = 8; // bits per channel
    header[9] = grey ? 0 : alpha ? 6 : 2;
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, no interlace
    appendChunk(png, "IHDR", header, sizeof header);
    for (size_t at = 0; at < packed; at += kIdatBytes)
        appendChunk(png, "IDAT", zlib->data() + at, std::min(kIdatBytes, packed - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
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
    const size_t rowBytes = 1 + size_t(image.width()) * (alpha ? 4 : 3);
    if (rowBytes * size_t(image.height()) <= kWholeRowBytes)
        if (std::optional<QByteArray> bytes = wholePng(image, alpha, xrgb)) return bytes;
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
