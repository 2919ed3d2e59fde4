#include "app/diagram/ImageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace tarlo {

namespace {

struct Mapping {
    void* address;
    size_t length;
};

// Memory let go by images and encoders, kept for the next ones: a batch draws one image after
// another while a few wait for their encoders, and pages already in use are written many times
// faster than fresh ones, whose every first write traps (on virtual machines above all). What is
// kept is bounded; past the bounds the smallest mappings go, as a larger one serves any smaller
// need. Memory is kept only while a batch runs (ImageMemoryReuse): a process that draws now and
// then holds none. (Marking kept pages free for the kernel to take back doubled the time of a
// batch: every first write after the mark traps again.)
constexpr size_t kKeptMappings = 8;
constexpr size_t kKeptBytes = size_t{64} << 20;
constexpr size_t kSlack = size_t{1} << 20;
// Smaller images come from the heap, which reuses its own memory.
constexpr size_t kSmallest = size_t{256} << 10;

struct Kept {
    std::mutex lock;
    std::vector<Mapping> mappings;
    size_t bytes = 0;
    int batches = 0; // ImageMemoryReuse scopes open
};

Kept& kept() {
    static Kept* k = new Kept; // memory may be given back on worker threads up to the exit
    return *k;
}

// The process's first image memory, in huge pages where the system gives them: even pages mapped
// in advance trap on their first write from the program on virtual machines, each 4 KiB page
// apart (2 ms for a one-megapixel image), a huge page once. Only the first, so a batch holds no
// more than it did: its later images reuse kept memory.
std::optional<Mapping> firstMapping(size_t length) {
    static std::atomic<bool> mapped{false};
    if (mapped.exchange(true)) return std::nullopt;
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t rounded = (length + kHuge - 1) / kHuge * kHuge;
    // Half a huge page or more of the image, or the rounding would cost more memory than it saves time.
    if (length < kHuge / 2 || rounded - length > kHuge / 2 + length / 4) return std::nullopt;
    void* raw = ::mmap(nullptr, rounded + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return std::nullopt;
    auto* start = static_cast<char*>(raw);
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1));
    if (aligned > start) ::munmap(start, size_t(aligned - start));
    if (size_t tail = size_t(start + rounded + kHuge - (aligned + rounded)))
        ::munmap(aligned + rounded, tail);
    if (::madvise(aligned, rounded, MADV_HUGEPAGE) != 0) {
        ::munmap(aligned, rounded);
        return std::nullopt;
    }
#ifdef MADV_POPULATE_WRITE
    // Mapped now, as the other images are, should the system give no huge pages.
    ::madvise(aligned, rounded, MADV_POPULATE_WRITE);
#endif
    return Mapping{aligned, rounded};
}

// The smallest kept mapping of at least length bytes, else a new one; none when mapping fails.
std::optional<Mapping> take(size_t length) {
    {
        Kept& k = kept();
        std::lock_guard guard(k.lock);
        auto best = k.mappings.end();
        // Not much larger, so a small image does not hold on to the memory of a large one.
        for (auto it = k.mappings.begin(); it != k.mappings.end(); ++it)
            if (it->length >= length && it->length <= 2 * length + kSlack &&
                (best == k.mappings.end() || it->length < best->length))
                best = it;
        if (best != k.mappings.end()) {
            Mapping m = *best;
            k.bytes -= m.length;
            k.mappings.erase(best);
            return m;
        }
    }
    if (std::optional<Mapping> huge = firstMapping(length)) return huge;
    void* address =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED) return std::nullopt;
    return Mapping{address, length};
}

void giveBack(Mapping m) {
    std::vector<Mapping> surplus;
    {
        Kept& k = kept();
        std::lock_guard guard(k.lock);
        k.mappings.push_back(m);
        k.bytes += m.length;
        while (!k.mappings.empty() &&
               (k.batches == 0 || k.mappings.size() > kKeptMappings || k.bytes > kKeptBytes)) {
            auto smallest =
                std::min_element(k.mappings.begin(), k.mappings.end(),
                                 [](const Mapping& a, const Mapping& b) { return a.length < b.length; });
            k.bytes -= smallest->length;
            surplus.push_back(*smallest);
            k.mappings.erase(smallest);
        }
    }
    for (const Mapping& s : surplus) ::munmap(s.address, s.length);
}

void giveBackImage(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    giveBack(*mapping);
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
    if (length < kSmallest) return QImage(width, height, format);
    std::optional<Mapping> m = take(length);
    if (!m) return QImage(width, height, format);
    return QImage(static_cast<uchar*>(m->address), width, height, bytesPerLine, format, &giveBackImage,
                  new Mapping(*m));
}

ImageMemoryReuse::ImageMemoryReuse() {
    Kept& k = kept();
    std::lock_guard guard(k.lock);
    ++k.batches;
}

ImageMemoryReuse::~ImageMemoryReuse() {
    std::vector<Mapping> kept;
    {
        Kept& k = tarlo::kept();
        std::lock_guard guard(k.lock);
        if (--k.batches > 0) return;
        kept.swap(k.mappings);
        k.bytes = 0;
    }
    for (const Mapping& m : kept) ::munmap(m.address, m.length);
}

QImage reusedImage(int width, int height, QImage::Format format) {
    static ImageMemoryReuse* always = new ImageMemoryReuse;
    (void)always;
    return prefaultedImage(width, height, format);
}

KeptMemory::KeptMemory(size_t length) {
    if (length == 0) return;
    if (std::optional<Mapping> m = take(length)) {
        data_ = static_cast<unsigned char*>(m->address);
        size_ = length;
        mapped_ = m->length;
    }
}

KeptMemory::~KeptMemory() {
    if (data_) giveBack({data_, mapped_});
}

} // namespace tarlo
