#include "app/diagram/ImageMemory.h"

#include <sys/mman.h>

#include <limits>

namespace tarlo {

namespace {

struct Mapping {
    void* address;
    size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace

QImage prefaultedImage(int width, int height, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || depth % 8 != 0) return QImage(width, height, format);
    // Rows of 32-bit pixels are already 4-byte aligned, as QImage wants its scan lines.
    const qsizetype bytesPerLine = ((qsizetype{width} * depth / 8) + 3) & ~qsizetype{3};
    if (bytesPerLine > std::numeric_limits<qsizetype>::max() / height) return QImage();
    const size_t length = static_cast<size_t>(bytesPerLine * height);
    void* address =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED) return QImage(width, height, format);
    return QImage(static_cast<uchar*>(address), width, height, bytesPerLine, format, &unmap,
                  new Mapping{address, length});
}

} // namespace tarlo
