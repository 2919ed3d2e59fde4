#pragma once
// A value kept on the heap, for the large alternative of a variant held in long lists: a list of
// mostly small blocks then does not pay the large one's size for each. Copies share the value
// until one of them is changed (it then takes a copy of its own first), and equality compares
// the values, so a Boxed<T> behaves as the T it holds while a document and the parse cache that
// made it hold one value between them; a moved-from one holds nothing and may only be assigned
// or destroyed.

#include <memory>
#include <type_traits>
#include <utility>

namespace tarlo {

template <typename T> class Boxed {
  public:
    Boxed() : value_(std::make_shared<T>()) {}
    Boxed(T value) : value_(std::make_shared<T>(std::move(value))) {} // NOLINT: converts as T would
    // Shares a value another holder keeps (and never changes) until this one is changed.
    explicit Boxed(std::shared_ptr<T> shared) : value_(std::move(shared)) {}
    Boxed(const Boxed& other) = default;
// GCC 12 sees a path on which a variant moves an alternative it does not hold.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    Boxed(Boxed&& other) noexcept : value_(std::move(other.value_)) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    Boxed& operator=(Boxed other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }

    T& operator*() {
        unshare();
        return *value_;
    }
    const T& operator*() const {
        return *value_;
    }
    T* operator->() {
        unshare();
        return value_.get();
    }
    const T* operator->() const {
        return value_.get();
    }
    // The value as shared, for a holder that keeps it alongside (it must not change it).
    std::shared_ptr<const T> shared() const {
        return value_;
    }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return a.value_ == b.value_ || *a == *b;
    }

  private:
    // A change goes to a value of this holder's own; a Boxed<const T> is never changed in place.
    void unshare() {
        if constexpr (!std::is_const_v<T>)
            if (value_.use_count() > 1) value_ = std::make_shared<T>(std::as_const(*value_));
    }

    std::shared_ptr<T> value_;
};

} // namespace tarlo
