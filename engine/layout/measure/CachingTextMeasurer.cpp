#include "engine/layout/measure/CachingTextMeasurer.h"

#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/text/Text.h"

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace tarlo {

namespace {

// Canonically equivalent texts are one key; ASCII needs no normalising.
bool needsNormalising(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

struct Key {
    std::string text;
    MeasuredFont font;
    double maxWidth; // 0 for the one-line table
};

// Looked up without copying the text.
struct KeyView {
    std::string_view text;
    MeasuredFont font;
    double maxWidth;
};

struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const {
        double w = k.maxWidth == 0 ? 0.0 : k.maxWidth; // -0 and 0 hash alike
        size_t h = std::hash<std::string_view>{}(k.text);
        h ^= size_t(k.font) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::bit_cast<uint64_t>(w) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
    size_t operator()(const Key& k) const { return (*this)(KeyView{k.text, k.font, k.maxWidth}); }
};

struct KeyEqual {
    using is_transparent = void;
    static KeyView view(const Key& k) { return {k.text, k.font, k.maxWidth}; }
    static KeyView view(const KeyView& k) { return k; }
    template <typename A, typename B> bool operator()(const A& a, const B& b) const {
        KeyView x = view(a), y = view(b);
        return x.font == y.font && x.maxWidth == y.maxWidth && x.text == y.text;
    }
};

using Table = std::unordered_map<Key, Size, KeyHash, KeyEqual>;

} // namespace

// The tables are split into shards by key hash, each shard behind its own reader-writer lock,
// so threads measuring different texts do not contend on one lock.
struct CachingTextMeasurer::Storage {
    struct Shard {
        std::shared_mutex lock; // guards both tables of the shard
        Table lineSizes;
        Table wrappedSizes;
    };
    static constexpr size_t kShards = 16;
    std::array<Shard, kShards> shards;

    template <typename Measure>
    Size lookup(bool wrapped, std::string_view text, MeasuredFont font, double maxWidth, Measure&& measure) {
        std::string normalised;
        if (needsNormalising(text)) text = normalised = nfc(text);
        KeyView key{text, font, maxWidth};
        Shard& shard = shards[(KeyHash{}(key) >> 7) % kShards];
        Table& table = wrapped ? shard.wrappedSizes : shard.lineSizes;
        {
            std::shared_lock read(shard.lock);
            if (auto it = table.find(key); it != table.end()) return it->second;
        }
        // The base measures outside the lock: two threads missing on one key both measure
        // and store equal answers; the first stored stays.
        Size answer = measure();
        std::unique_lock write(shard.lock);
        if (auto it = table.find(key); it != table.end()) return it->second;
        table.emplace(Key{std::string(text), font, maxWidth}, answer);
        return answer;
    }
};

CachingTextMeasurer::CachingTextMeasurer() : CachingTextMeasurer(std::make_shared<FontTextMeasurer>()) {}

CachingTextMeasurer::CachingTextMeasurer(std::shared_ptr<const TextMeasuring> base)
    : base_(std::move(base)), storage_(std::make_shared<Storage>()) {}

Size CachingTextMeasurer::size(std::string_view text, MeasuredFont font) const {
    return storage_->lookup(false, text, font, 0, [&] { return base_->size(text, font); });
}

Size CachingTextMeasurer::size(std::string_view text, MeasuredFont font, double maxWidth) const {
    if (std::isnan(maxWidth) || (std::isfinite(maxWidth) && maxWidth < 1)) maxWidth = 1;
    return storage_->lookup(true, text, font, maxWidth, [&] { return base_->size(text, font, maxWidth); });
}

std::vector<TextLine> CachingTextMeasurer::lines(std::string_view text, MeasuredFont font,
                                                 double maxWidth) const {
    return base_->lines(text, font, maxWidth);
}

double CachingTextMeasurer::lineHeight(MeasuredFont font) const {
    return base_->lineHeight(font);
}

} // namespace tarlo
