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

// What both optional holders read as std::optional does, over the pointer that owns the value.
template <typename Derived, typename T, typename Pointer> class PointerOptional {
  public:
    using value_type = T;

    Derived& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return self();
    }
    Derived& operator=(std::optional<T> value) {
        if (value)
            self() = std::move(*value);
        else
            value_.reset();
        return self();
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

    friend bool operator==(const Derived& a, std::nullopt_t) noexcept { return !a.has_value(); }

  protected:
    Derived& self() { return static_cast<Derived&>(*this); }

    Pointer value_;
};

template <typename T> class HeapOptional : public PointerOptional<HeapOptional<T>, T, std::unique_ptr<T>> {
    using Base = PointerOptional<HeapOptional<T>, T, std::unique_ptr<T>>;
    using Base::value_;

  public:
    using Base::operator=;
    using Base::operator*;
    using Base::operator->;
    using Base::value;

    HeapOptional() noexcept = default;
    HeapOptional(std::nullopt_t) noexcept {}                                  // NOLINT: as std::optional
    HeapOptional(T value) { value_ = std::make_unique<T>(std::move(value)); } // NOLINT: as std::optional
    HeapOptional(std::optional<T> value) { // NOLINT: the decoders read optional fields as std::optional
        if (value) value_ = std::make_unique<T>(std::move(*value));
    }
    HeapOptional(const HeapOptional& other) {
        if (other.value_) value_ = std::make_unique<T>(*other.value_);
    }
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
    HeapOptional& operator=(T value) {
        if (value_)
            *value_ = std::move(value);
        else
            value_ = std::make_unique<T>(std::move(value));
        return *this;
    }

    T& operator*() { return *value_; }
    T* operator->() { return value_.get(); }
    T& value() {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }

    template <typename... Args> T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }
};

// An optional whose value is never changed in place, only replaced whole, so copies and readers
// that keep it alongside (a layout) share it rather than copy it.
template <typename T>
class SharedOptional : public PointerOptional<SharedOptional<T>, T, std::shared_ptr<const T>> {
    using Base = PointerOptional<SharedOptional<T>, T, std::shared_ptr<const T>>;
    using Base::value_;

  public:
    using Base::operator=;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {} // NOLINT: as std::optional
    SharedOptional(T value) {
        value_ = std::make_shared<const T>(std::move(value));
    }                                        // NOLINT: as std::optional
    SharedOptional(std::optional<T> value) { // NOLINT: the decoders read optional fields as std::optional
        if (value) value_ = std::make_shared<const T>(std::move(*value));
    }

    SharedOptional& operator=(T value) {
        value_ = std::make_shared<const T>(std::move(value));
        return *this;
    }

    // The value for a holder that keeps it alongside; null when empty.
    std::shared_ptr<const T> shared() const { return value_; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }
};

template <typename T> class HeapValue {
  public:
    using value_type = T;

    HeapValue() noexcept = default;
    HeapValue(T value) : value_(std::move(value)) {} // NOLINT: converts as T would

    HeapValue& operator=(T value) {
        value_ = std::move(value);
        return *this;
    }

    // Reading an unchanged value reads the default one and allocates nothing.
    const T& operator*() const { return value_ ? *value_ : fallback(); }
    const T* operator->() const { return &**this; }
    T& operator*() { return value_ ? *value_ : value_.emplace(); }
    T* operator->() { return &**this; }

    friend bool operator==(const HeapValue& a, const HeapValue& b) { return *a == *b; }
    friend bool operator==(const HeapValue& a, const T& b) { return *a == b; }

  private:
    static const T& fallback() {
        static const T value{};
        return value;
    }

    HeapOptional<T> value_;
};

} // namespace tarlo
