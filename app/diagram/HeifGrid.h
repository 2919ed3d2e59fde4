#pragma once
// Writes a HEIF file (HEIC or AVIF) whose image is a grid of separately coded tiles: each tile is
// an image item of the codec, and a derived "grid" item, the primary one, lays them out and crops
// the right and bottom edges to the image's size. Tiles can then be encoded at once on every core,
// each encoder holding one tile instead of the whole image.

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace tarlo {

struct HeifGrid {
    enum class Codec { hevc, av1 };
    Codec codec = Codec::hevc;
    // The codec's configuration record: the hvcC or av1C box's contents.
    std::string config;
    int width = 0, height = 0;         // the image
    int tileWidth = 0, tileHeight = 0; // every tile
    int columns = 0, rows = 0;         // tiles, row by row in `tiles`
    int channels = 3;                  // 1 for a grey image
    // The coded tiles, in the form the codec's items hold (length-prefixed NAL units for HEVC,
    // OBUs for AV1).
    std::vector<std::string> tiles;
};

// The file's bytes. The colour is described as sRGB primaries and curve with a full-range BT.601
// matrix, as the encoders' planes are made.
QByteArray writeHeifGrid(const HeifGrid& grid);

} // namespace tarlo
