#pragma once
// The platform measurer: HarfBuzz shaping of fonts found through fontconfig (Inter for the
// interface styles, DejaVu Sans Mono for code, then the emoji font and fontconfig's fallbacks
// for characters those lack), ICU line breaking for wrapped texts. Results
// are rounded up to whole points and include the style's padding. Stateless; the fonts are
// loaded once per process. Safe to call from several threads at once.

#include "engine/layout/TextMeasuring.h"

#include <string>
#include <vector>

namespace tarlo {

// The family tried first for characters a style's font lacks, by the measurer and the drawing.
inline constexpr const char* kEmojiFontFamily = "Noto Color Emoji";

// The families, in order, that stand in for characters the interface font (or the code font)
// lacks: the emoji family, then fontconfig's preference. A character takes the first family that
// has it, in the measurer and in the drawing, which hands the same list to its fonts.
const std::vector<std::string>& fallbackFamilies(bool monospaced);

class FontTextMeasurer final : public TextMeasuring {
  public:
    Size size(std::string_view text, MeasuredFont font) const override;
    // The width is that of the widest line produced; a single word wider than maxWidth is
    // not broken. A width below 1 (or NaN) wraps at 1. Lines past kMaxTextHeight are not counted.
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override;
    std::vector<TextLine> lines(std::string_view text, MeasuredFont font, double maxWidth) const override;
};

} // namespace tarlo
