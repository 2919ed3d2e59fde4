#pragma once
// Where the cards of one shown document sit, by block offset: the card's outer frame and the
// drawing inside it, in "doc" space. The canvas or column that lays the cards out owns it and
// fills it; the comment store and the comment context read it. Main thread only.

#include <QObject>
#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tarlo {

// Rectangles by block offset, kept sorted in one array: a long document has tens of thousands of
// blocks, and its frames are rebuilt in offset order on every layout.
class FrameMap {
  public:
    using value_type = std::pair<int64_t, QRectF>;
    using const_iterator = std::vector<value_type>::const_iterator;

    FrameMap() = default;
    FrameMap(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) (*this)[e.first] = e.second;
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator find(int64_t key) const {
        auto it = lowerBound(key);
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }
    size_t count(int64_t key) const { return find(key) == end() ? 0 : 1; }
    const QRectF& at(int64_t key) const;
    // Appending in offset order costs nothing more than a push.
    QRectF& operator[](int64_t key) {
        if (entries_.empty() || entries_.back().first < key)
            return entries_.emplace_back(key, QRectF()).second;
        auto it = entries_.begin() + (lowerBound(key) - entries_.cbegin());
        if (it == entries_.end() || it->first != key) it = entries_.emplace(it, key, QRectF());
        return it->second;
    }
    void reserve(size_t n) { entries_.reserve(n); }
    // Empties the map and keeps its room.
    void clear() { entries_.clear(); }

  private:
    const_iterator lowerBound(int64_t key) const {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& e, int64_t k) { return e.first < k; });
    }
    std::vector<value_type> entries_;
};

class CardFrames final : public QObject {
    Q_OBJECT
  public:
    explicit CardFrames(QObject* parent = nullptr);

    // The drawings' rectangles (a diagram's drawing, a prose card's text).
    const FrameMap& inner() const { return inner_; }
    // The cards' whole frames.
    const FrameMap& outer() const { return outer_; }
    std::optional<QRectF> outerFrame(int64_t blockOffset) const;
    // How much a card's drawing is scaled to fit (the column's narrow cards); 1 when not.
    double scale(int64_t blockOffset) const;

    // The reading column's frames: its points are its own, so a free comment, whose point is the
    // canvas's, lies on none of its cards.
    bool column() const { return column_; }
    void setColumn(bool column) { column_ = column; }

    // Replaces the frames; each signal fires only when its map changed (a scale changes inner).
    void set(FrameMap inner, FrameMap outer, std::map<int64_t, double> scales = {}) {
        exchange(inner, outer, std::move(scales));
    }
    // As set, handing the replaced frames back in inner and outer, emptied with their room kept:
    // a view that publishes at every layout fills the same memory again rather than fresh pages.
    void exchange(FrameMap& inner, FrameMap& outer, std::map<int64_t, double> scales = {});

  signals:
    void innerChanged();
    void outerChanged();

  private:
    FrameMap inner_;
    FrameMap outer_;
    std::map<int64_t, double> scales_;
    bool column_ = false;
};

// Exact rectangle equality (QRectF's operator== is fuzzy).
bool sameRect(const QRectF& a, const QRectF& b);
bool sameFrames(const FrameMap& a, const FrameMap& b);

} // namespace tarlo
