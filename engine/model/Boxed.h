#pragma once
// A value kept on the heap, for the large alternative of a variant held in long lists: a list of
// mostly small blocks then does not pay the large one's size for each. Copies are deep and
// equality compares the values, so a Boxed<T> behaves as the T it holds; a moved-from one holds
// nothing and may only be assigned or destroyed.

#include <utility>

namespace tarlo {

template <typename T> class Boxed {
  public:
    Boxed() : value_(new T()) {}
    Boxed(T value) : value_(new T(std::move(value))) {} // NOLINT: converts as T would
    Boxed(const Boxed& other) : value_(new T(*other)) {}
// GCC 12 sees a path on which a variant moves an alternative it does not hold.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    Boxed(Boxed&& other) noexcept : value_(other.value_) {
        other.value_ = nullptr;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    Boxed& operator=(Boxed other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~Boxed() {
        delete value_;
    }

    T& operator*() {
        return *value_;
    }
    const T& operator*() const {
        return *value_;
    }
    T* operator->() {
        return value_;
    }
    const T* operator->() const {
        return value_;
    }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return *a == *b;
    }

  private:
    T* value_;
};

} // namespace tarlo
