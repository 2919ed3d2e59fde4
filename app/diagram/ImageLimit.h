#pragma once
// The one size limit of every image the tool and the app draw, for a diagram and for a whole
// document alike, and the one message an image past it gets.

#include "app/diagram/OutputFormat.h"

#include <stdexcept>
#include <string>

namespace tarlo {

// An image that cannot be made (too large, or nothing drawn).
struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
    ExportError(const std::string& message, double fitting)
        : std::runtime_error(message), fittingScale(fitting) {}
    double fittingScale = 0; // for an image too large, the largest scale that fits; else 0
};

// No image is wider or taller than this many pixels, nor larger than this many in all, so no
// document can exhaust memory and every common reader opens what is written.
inline constexpr int kMaxImageSide = 16384;
inline constexpr double kMaxImagePixels = 100'000'000;

struct ImageLimit {
    int side = kMaxImageSide;
    double pixels = kMaxImagePixels;
};

// The limit for a format: the common one, lowered where the format's encoder needs it lower.
ImageLimit imageLimit(OutputFormat format);

// The largest scale at which a drawing of width x height points fits within limit.
double fittingScale(double width, double height, const ImageLimit& limit);

// Throws ExportError, with the largest scale that fits, when a drawing of width x height points
// drawn at scale would be past limit: "the image would be too large (W x H pixels; at most S
// pixels a side and M million in all)".
void checkImageSize(double width, double height, double scale, const ImageLimit& limit);

} // namespace tarlo
