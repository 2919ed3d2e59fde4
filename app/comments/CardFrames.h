#pragma once
// Where the cards of one shown document sit, by block offset: the card's outer frame and the
// drawing inside it, in "doc" space. The canvas or column that lays the cards out owns it and
// fills it; the comment store and the comment context read it. Main thread only.

#include <QObject>
#include <QRectF>

#include <cstdint>
#include <map>
#include <optional>

namespace tarlo {

using FrameMap = std::map<int64_t, QRectF>;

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
    void set(FrameMap inner, FrameMap outer, std::map<int64_t, double> scales = {});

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
