#include "app/diagram/HeifGrid.h"

#include <cassert>

namespace tarlo {

namespace {

// Big-endian fields and nested boxes, each box's size filled in when it closes.
class BoxWriter {
  public:
    void u8(uint32_t v) { out_.push_back(static_cast<char>(v & 0xff)); }
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void u32(uint32_t v) { u16(v >> 16), u16(v); }
    void bytes(const std::string& s) { out_ += s; }
    void fourcc(const char* c) { out_.append(c, 4); }

    void open(const char* type) {
        starts_.push_back(out_.size());
        u32(0);
        fourcc(type);
    }
    void openFull(const char* type, uint8_t version, uint32_t flags = 0) {
        open(type);
        u32(uint32_t(version) << 24 | flags);
    }
    void close() {
        const size_t start = starts_.back();
        starts_.pop_back();
        patch32(start, static_cast<uint32_t>(out_.size() - start));
    }
    // Where the next byte goes, and a 32-bit field already written there to be set later.
    size_t position() const { return out_.size(); }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
    std::string& data() { return out_; }

  private:
    std::string out_;
    std::vector<size_t> starts_;
};

// The grid item's data: how many tiles across and down, and the size they are cropped to.
std::string gridDescription(const HeifGrid& grid) {
    BoxWriter w;
    const bool wide = grid.width > 0xffff || grid.height > 0xffff;
    w.u8(0); // version
    w.u8(wide ? 1 : 0);
    w.u8(static_cast<uint32_t>(grid.rows - 1));
    w.u8(static_cast<uint32_t>(grid.columns - 1));
    if (wide) {
        w.u32(static_cast<uint32_t>(grid.width));
        w.u32(static_cast<uint32_t>(grid.height));
    } else {
        w.u16(static_cast<uint32_t>(grid.width));
        w.u16(static_cast<uint32_t>(grid.height));
    }
    return std::move(w.data());
}

} // namespace

QByteArray writeHeifGrid(const HeifGrid& grid) {
    assert(grid.rows >= 1 && grid.rows <= 256 && grid.columns >= 1 && grid.columns <= 256);
    assert(static_cast<int>(grid.tiles.size()) == grid.rows * grid.columns);
    const bool hevc = grid.codec == HeifGrid::Codec::hevc;
    const auto tileCount = static_cast<uint32_t>(grid.tiles.size());
    const uint32_t gridId = tileCount + 1; // tiles are items 1..n
    BoxWriter w;

    w.open("ftyp");
    w.fourcc(hevc ? "heic" : "avif");
    w.u32(0);
    w.fourcc("mif1");
    w.fourcc(hevc ? "heic" : "avif");
    w.fourcc("miaf");
    w.close();

    w.openFull("meta", 0);
    w.openFull("hdlr", 0);
    w.u32(0);
    w.fourcc("pict");
    w.u32(0), w.u32(0), w.u32(0);
    w.u8(0); // empty name
    w.close();

    w.openFull("pitm", 0);
    w.u16(gridId);
    w.close();

    // Every item's data lies in the media box that follows; its offsets are set once known.
    std::vector<size_t> offsetFields;
    w.openFull("iloc", 0);
    w.u8(0x44); // 4-byte offsets and lengths
    w.u8(0x00); // no base offset
    w.u16(gridId);
    const std::string description = gridDescription(grid);
    for (uint32_t id = 1; id <= gridId; ++id) {
        w.u16(id);
        w.u16(0); // this file
        w.u16(1); // one extent
        offsetFields.push_back(w.position());
        w.u32(0);
        w.u32(static_cast<uint32_t>(id == gridId ? description.size() : grid.tiles[id - 1].size()));
    }
    w.close();

    w.openFull("iinf", 0);
    w.u16(gridId);
    for (uint32_t id = 1; id <= gridId; ++id) {
        // Tiles are hidden: only the grid is an image to show.
        w.openFull("infe", 2, id == gridId ? 0 : 1);
        w.u16(id);
        w.u16(0);
        w.fourcc(id == gridId ? "grid" : hevc ? "hvc1" : "av01");
        w.u8(0);
        w.close();
    }
    w.close();

    w.openFull("iref", 0);
    w.open("dimg");
    w.u16(gridId);
    w.u16(tileCount);
    for (uint32_t id = 1; id <= tileCount; ++id) w.u16(id);
    w.close();
    w.close();

    // Properties, numbered from 1 in this order.
    enum Property : uint8_t { kConfig = 1, kTileSize, kImageSize, kPixels, kColour };
    w.open("iprp");
    w.open("ipco");
    w.open(hevc ? "hvcC" : "av1C");
    w.bytes(grid.config);
    w.close();
    for (auto [width, height] :
         {std::pair{grid.tileWidth, grid.tileHeight}, std::pair{grid.width, grid.height}}) {
        w.openFull("ispe", 0);
        w.u32(static_cast<uint32_t>(width));
        w.u32(static_cast<uint32_t>(height));
        w.close();
    }
    w.openFull("pixi", 0);
    w.u8(static_cast<uint32_t>(grid.channels));
    for (int c = 0; c < grid.channels; ++c) w.u8(8);
    w.close();
    w.open("colr");
    w.fourcc("nclx");
    w.u16(1);   // BT.709 primaries, as sRGB's
    w.u16(13);  // the sRGB curve
    w.u16(6);   // BT.601 matrix
    w.u8(0x80); // full range
    w.close();
    w.close(); // ipco

    constexpr uint8_t kEssential = 0x80;
    w.openFull("ipma", 0);
    w.u32(gridId);
    for (uint32_t id = 1; id <= tileCount; ++id) {
        w.u16(id);
        w.u8(4);
        w.u8(kEssential | kConfig), w.u8(kTileSize), w.u8(kPixels), w.u8(kColour);
    }
    w.u16(gridId);
    w.u8(3);
    w.u8(kImageSize), w.u8(kPixels), w.u8(kColour);
    w.close();
    w.close(); // iprp
    w.close(); // meta

    // Eight-byte header: a file of up to 4 GB, which the pixel budget keeps far below.
    w.open("mdat");
    for (uint32_t id = 1; id <= gridId; ++id) {
        w.patch32(offsetFields[id - 1], static_cast<uint32_t>(w.position()));
        w.bytes(id == gridId ? description : grid.tiles[id - 1]);
    }
    w.close();
    return QByteArray(w.data().data(), static_cast<qsizetype>(w.data().size()));
}

} // namespace tarlo
