#pragma once
// A measurer that remembers the answers of another. Copies share one storage, so a job (one
// layout, one exported document) measures each text, style and width once. Nothing is evicted.

#include "engine/layout/measure/TextMeasuring.h"

#include <memory>

namespace tarlo {

class CachingTextMeasurer final : public TextMeasuring {
  public:
    struct Storage;

    // Wraps the platform measurer with fresh, empty tables.
    CachingTextMeasurer();
    // Wraps base with fresh, empty tables.
    explicit CachingTextMeasurer(std::shared_ptr<const TextMeasuring> base);

    Size size(std::string_view text, MeasuredFont font) const override;
    // A NaN or finite width below 1 is measured and cached as 1; an infinite width stays.
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override;
    // Asked of the base each time: lines are read once per drawn diagram, not per layout step.
    std::vector<TextLine> lines(std::string_view text, MeasuredFont font, double maxWidth) const override;
    double lineHeight(MeasuredFont font) const override;

    const TextMeasuring& base() const { return *base_; }

  private:
    std::shared_ptr<const TextMeasuring> base_;
    std::shared_ptr<Storage> storage_;
};

} // namespace tarlo
