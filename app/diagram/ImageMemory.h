#pragma once
// Image memory for drawings that are painted over whole at once.

#include <QImage>

#include <cstddef>

namespace tarlo {

// A width x height image whose pixel memory is taken from memory a previous image let go (see
// ImageMemoryReuse) when some is large enough, else mapped by the kernel in one call instead of one fault per
// page as the first fill touches it; a plain image when that mapping fails. Null when too large. The pixels
// are undefined: the caller paints over all of them.
QImage prefaultedImage(int width, int height, QImage::Format format);

// While one of these lives, memory images and scratch let go is kept for the next ones (a
// batch); when the last goes, what was kept is unmapped.
class ImageMemoryReuse {
  public:
    ImageMemoryReuse();
    ~ImageMemoryReuse();
    ImageMemoryReuse(const ImageMemoryReuse&) = delete;
    ImageMemoryReuse& operator=(const ImageMemoryReuse&) = delete;
};

// prefaultedImage for a process that draws images all the time (the canvas, drags): from the
// first call on, memory images let go is kept for the next ones.
QImage reusedImage(int width, int height, QImage::Format format);

// Scratch memory of at least a given size from the same kept mappings, given back when it goes.
class KeptMemory {
  public:
    explicit KeptMemory(size_t length);
    ~KeptMemory();
    KeptMemory(const KeptMemory&) = delete;
    KeptMemory& operator=(const KeptMemory&) = delete;

    unsigned char* data() const { return data_; } // null when no memory could be mapped
    size_t size() const { return size_; }

  private:
    unsigned char* data_ = nullptr;
    size_t size_ = 0, mapped_ = 0;
};

} // namespace tarlo
