#pragma once
// Sizes estimated from character counts, the same on every machine (used by tests).

#include "engine/layout/measure/TextMeasuring.h"

namespace tarlo {

class HeuristicTextMeasurer final : public TextMeasuring {
  public:
    Size size(std::string_view text, MeasuredFont font) const override;
    // Greedy word wrap at spaces; a word wider than the limit is reported as the limit.
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override;
    std::vector<TextLine> lines(std::string_view text, MeasuredFont font, double maxWidth) const override;
};

} // namespace tarlo
