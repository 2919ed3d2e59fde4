/*
 * Lowers the common side limit where a format asks for less, checks a drawing's scaled size
 * against it, and refuses with an error that carries fittingScale's answer.
 */
#include "app/diagram/ImageLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarlo {

namespace {

// A pixel count, computed in doubles, as text: no conversion to an integer that could overflow.
std::string pixelCount(double pixels) {
    // printf would write "inf" or "nan" into the message.
    if (!std::isfinite(pixels)) return "too many";
    char text[32];
    std::snprintf(text, sizeof text, pixels < 1e15 ? "%.0f" : "%.3g", pixels);
    return text;
}

} // namespace

ImageLimit imageLimit(OutputFormat format) {
    return {std::min(kMaxImageSide, maxImageSide(format)), kMaxImagePixels};
}

double fittingScale(double width, double height, const ImageLimit& limit) {
    // The 1e-9 floors keep an empty drawing from dividing by zero. For 20000 x 10000 points the
    // side allows 0.819 but the area only 0.707, so 0.707 is returned.
    const double side = limit.side / std::max({width, height, 1e-9});
    return std::min(side, std::sqrt(limit.pixels / std::max(width * height, 1e-9)));
}

void checkImageSize(double width, double height, double scale, const ImageLimit& limit) {
    const double wide = std::ceil(width * scale), high = std::ceil(height * scale);
    // Asks what fits, so a NaN size fails and is refused.
    if (wide <= limit.side && high <= limit.side && wide * high <= limit.pixels) return;
    throw ExportError("the image would be too large (" + pixelCount(wide) + " x " + pixelCount(high) +
                          " pixels; at most " + std::to_string(limit.side) + " pixels a side and " +
                          pixelCount(std::round(limit.pixels / 1e6)) + " million in all)",
                      fittingScale(width, height, limit));
}

} // namespace tarlo
