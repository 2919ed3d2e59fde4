#pragma once
// Large, rarely set members kept on the heap, so a record that leaves them empty (most diagrams
// fill one kind's data of many) costs a pointer for each rather than the member's size.
// HeapOptional<T> reads and writes as std::optional<T>; HeapValue<T> as a plain T that holds
// nothing until it is changed. Copies are deep (a SharedOptional's, which no one changes, are
// shared) and equality compares the values.

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarlo {

template <typename T> class HeapOptional {
  public:
    using value_type = T;

    HeapOptional() noexcept = default;
    HeapOptional(std::nullopt_t) noexcept {}                                 // NOLINT: as std::optional
    HeapOptional(T value) : value_(std::make_unique<T>(std::move(value))) {} // NOLINT: as std::optional
    HeapOptional(std::optional<T> value) { // NOLINT: the decoders read optional fields as std::optional
        if (value) value_ = std::make_unique<T>(std::move(*value));
    }
    HeapOptional(const HeapOptional& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;

    HeapOptional& operator=(const HeapOptional& other) {
        if (this == &other) return *this;
        if (!other.value_)
            value_.reset();
        else if (value_)
            *value_ = *other.value_;
        else
            value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    HeapOptional& operator=(T value) {
        if (value_)
            *value_ = std::move(value);
        else
            value_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    HeapOptional& operator=(std::optional<T> value) {
        if (value)
            *this = std::move(*value);
        else
            value_.reset();
        return *this;
    }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    T& value() {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <typename U> T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    template <typename... Args> T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() noexcept { value_.reset(); }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) noexcept { return !a.value_; }

  private:
    std::unique_ptr<T> value_;
};

// An optional whose value is never changed in place, only replaced whole, so copies and readers
// that keep it alongside (a layout) share it rather than copy it.
template <typename T> class SharedOptional {
  public:
    using value_type = T;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {} // NOLINT: as std::optional
    SharedOptional(T value)
        : value_(std::make_shared<const T>(std::move(value))) {} // NOLINT: as std::optional
    SharedOptional(std::optional<T> value) { // NOLINT: the decoders read optional fields as std::optional
        if (value) value_ = std::make_shared<const T>(std::move(*value));
    }

    SharedOptional& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    SharedOptional& operator=(T value) {
        value_ = std::make_shared<const T>(std::move(value));
        return *this;
    }
    SharedOptional& operator=(std::optional<T> value) {
        if (value)
            *this = std::move(*value);
        else
            value_.reset();
        return *this;
    }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <typename U> T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { value_.reset(); }

    // The value for a holder that keeps it alongside; null when empty.
    std::shared_ptr<const T> shared() const { return value_; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) noexcept { return !a.value_; }

  private:
    std::shared_ptr<const T> value_;
};

template <typename T> class HeapValue {
  public:
    using value_type = T;

    HeapValue() noexcept = default;
    HeapValue(T value) : value_(std::make_unique<T>(std::move(value))) {} // NOLINT: converts as T would
    HeapValue(const HeapValue& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapValue(HeapValue&&) noexcept = default;

    HeapValue& operator=(const HeapValue& other) {
        if (this != &other) *this = HeapValue(other);
        return *this;
    }
    HeapValue& operator=(HeapValue&&) noexcept = default;
    HeapValue& operator=(T value) {
        if (value_)
            *value_ = std::move(value);
        else
            value_ = std::make_unique<T>(std::move(value));
        return *this;
    }

    // Reading an unchanged value reads the default one and allocates nothing.
    const T& operator*() const { return value_ ? *value_ : fallback(); }
    const T* operator->() const { return &**this; }
    T& operator*() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    T* operator->() { return &**this; }

    friend bool operator==(const HeapValue& a, const HeapValue& b) { return *a == *b; }
    friend bool operator==(const HeapValue& a, const T& b) { return *a == b; }

  private:
    static const T& fallback() {
        static const T value{};
        return value;
    }

    std::unique_ptr<T> value_;
};

} // namespace tarlo
