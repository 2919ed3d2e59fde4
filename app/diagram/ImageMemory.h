#pragma once
// Image memory for drawings that are painted over whole at once.

#include <QImage>

namespace tarlo {

// A width x height image whose pixel memory the kernel maps in one call instead of one fault per
// page as the first fill touches it; a plain image when that mapping fails. Null when too large.
QImage prefaultedImage(int width, int height, QImage::Format format);

} // namespace tarlo
