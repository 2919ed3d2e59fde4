#pragma once
// A piece of text that either points into the whole text it was cut from, sharing it, or holds
// bytes of its own: the blocks of a long document keep the one text alive instead of each
// copying its part. Either way it reads as the bytes it stands for, and never changes.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tarlo {

class TextSlice {
  public:
    TextSlice() = default;
    // Bytes of its own.
    TextSlice(std::string text);                                       // NOLINT: converts as a string would
    TextSlice(const char* text) : TextSlice(std::string(text)) {}      // NOLINT
    TextSlice(std::string_view text) : TextSlice(std::string(text)) {} // NOLINT
    // A part of whole, which must lie within it.
    TextSlice(std::shared_ptr<const std::string> whole, std::string_view part)
        : whole_(std::move(whole)), part_(part) {}

// GCC 12 sees a path on which a variant moves an alternative it does not hold.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    TextSlice(const TextSlice&) = default;
    TextSlice(TextSlice&& other) noexcept : whole_(std::move(other.whole_)), part_(other.part_) {}
    TextSlice& operator=(const TextSlice&) = default;
    TextSlice& operator=(TextSlice&& other) noexcept {
        whole_ = std::move(other.whole_);
        part_ = other.part_;
        return *this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    std::string_view view() const {
        return part_;
    }
    operator std::string_view() const {
        return part_;
    } // NOLINT: reads as the text
    std::string str() const {
        return std::string(part_);
    }
    const char* data() const {
        return part_.data();
    }
    size_t size() const {
        return part_.size();
    }
    bool empty() const {
        return part_.empty();
    }
    std::string_view::const_iterator begin() const {
        return part_.begin();
    }
    std::string_view::const_iterator end() const {
        return part_.end();
    }
    // Whether the bytes are a part of text (not a copy of their own).
    bool pointsInto(const std::string& text) const {
        return whole_.get() == &text;
    }

    friend bool operator==(const TextSlice& a, const TextSlice& b) {
        return a.part_ == b.part_;
    }
    friend bool operator==(const TextSlice& a, const std::string& b) {
        return a.part_ == b;
    }
    friend bool operator==(const TextSlice& a, std::string_view b) {
        return a.part_ == b;
    }
    friend bool operator==(const TextSlice& a, const char* b) {
        return a.part_ == b;
    }
    friend std::ostream& operator<<(std::ostream& out, const TextSlice& s) {
        return out << s.part_;
    }

  private:
    std::shared_ptr<const std::string> whole_;
    std::string_view part_;
};

inline TextSlice::TextSlice(std::string text) {
    auto own = std::make_shared<const std::string>(std::move(text));
    part_ = *own;
    whole_ = std::move(own);
}

} // namespace tarlo
