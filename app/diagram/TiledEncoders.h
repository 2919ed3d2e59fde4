#pragma once
// HEIC and AVIF of an opaque image (0xffRRGGBB pixels), written as a grid of tiles that are
// encoded at once on the usable cores: each encoder holds a tile rather than the whole image, so
// a large diagram takes a fraction of the time and memory. Quality is 0...1. Nothing when the
// encoder library is missing or fails; *reason then says why.

#include <QByteArray>
#include <QImage>

#include <optional>
#include <string>

namespace tarlo {

std::optional<QByteArray> encodeHeicTiles(const QImage& opaque, double quality, std::string* reason);
std::optional<QByteArray> encodeAvifTiles(const QImage& opaque, double quality, std::string* reason);

} // namespace tarlo
