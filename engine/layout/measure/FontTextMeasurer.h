#pragma once
// The platform measurer: HarfBuzz shaping of fonts found through fontconfig (Inter for the
// interface styles, DejaVu Sans Mono for code, then the emoji font and fontconfig's fallbacks
// for characters those lack), ICU line breaking for wrapped texts. Results
// are rounded up to whole points and include the style's padding. Stateless; the fonts are
// loaded once per process. Safe to call from several threads at once.

#include "engine/layout/measure/TextMeasuring.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// The families of the interface styles and of code.
inline constexpr const char* kInterfaceFamily = "Inter";
inline constexpr const char* kCodeFamily = "DejaVu Sans Mono";

// The family tried first for characters a style's font lacks, by the measurer and the drawing.
inline constexpr const char* kEmojiFontFamily = "Noto Color Emoji";

// The families, in order, that the measurer sets text's characters in where the interface font
// (or the code font) lacks them. A character takes the first family of one list (the emoji
// family, then fontconfig's preference) that has it; the drawing hands these to its font, so it
// picks the same, and quickly.
std::vector<std::string> fallbackFamiliesOf(std::string_view text, bool monospaced);

class FontTextMeasurer final : public TextMeasuring {
  public:
    Size size(std::string_view text, MeasuredFont font) const override;
    // The width is that of the widest line produced; a word wider than maxWidth is broken
    // between graphemes. A width below 1 (or NaN) wraps at 1. Lines past kMaxTextHeight are not
    // counted.
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override;
    std::vector<TextLine> lines(std::string_view text, MeasuredFont font, double maxWidth) const override;
    // Ascent, descent and line gap of the style's font.
    double lineHeight(MeasuredFont font) const override;
};

} // namespace tarlo
