#pragma once
// PNG encoding tuned for diagrams: large flat areas of few colours.

#include <QByteArray>
#include <QImage>

#include <optional>
#include <string>

namespace tarlo {

// The image as PNG (RGBA when it has alpha, 8-bit grey when it is opaque and every pixel is grey,
// else RGB); nothing on failure, *reason saying why.
std::optional<QByteArray> encodePng(const QImage& image, std::string* reason);

} // namespace tarlo
