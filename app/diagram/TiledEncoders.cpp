#include "app/diagram/TiledEncoders.h"

#include "app/diagram/EncoderLibraries.h"
#include "app/diagram/HeifGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace tarlo {

namespace {

// Tiles of at most this side: small enough that a large diagram gives every core several, large
// enough that what each tile costs beyond its pixels stays small.
constexpr int kTileSide = 512;
// x265 preset for HEIC. Diagrams are flat colour and sharp edges, which the slower presets
// compress a fifth smaller for three times the time.
constexpr const char* kHeicPreset = "ultrafast";
// AV1 speed for AVIF (0 slowest to 10 fastest). 9 is the fastest of the encoder's still-image
// mode: it takes two thirds of 8's time for twice the bytes (still about PNG's), and 10 leaves
// that mode for one made for video, twice the bytes again.
constexpr int kAvifSpeed = 9;

void setReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// The processors this process may run on: more encoders than these would take turns on them.
int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Full-range BT.601 in 16-bit fixed point: the coefficients the files' colour box names.
struct Ycc {
    static constexpr int kYr = 19595, kYg = 38470, kYb = 7471;    // 0.299, 0.587, 0.114
    static constexpr int kUr = -11059, kUg = -21709, kUb = 32768; // -0.1687, -0.3313, 0.5
    static constexpr int kVr = 32768, kVg = -27439, kVb = -5329;  // 0.5, -0.4187, -0.0813
    static uint8_t luma(QRgb p) {
        return static_cast<uint8_t>((kYr * qRed(p) + kYg * qGreen(p) + kYb * qBlue(p) + 32768) >> 16);
    }
    // Chroma of the sum of n pixels' channels (n is 1 or 4).
    static uint8_t chroma(int r, int g, int b, int n, bool red) {
        const int v = red ? kVr * r + kVg * g + kVb * b : kUr * r + kUg * g + kUb * b;
        return static_cast<uint8_t>(std::clamp(128 + (v / n + (v >= 0 ? 32768 : -32768)) / 65536, 0, 255));
    }
};

// True when every pixel is a shade of grey (red, green and blue equal), as most diagrams in the
// default theme are: their colour planes would hold nothing.
bool isGrey(const QImage& image) {
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (((row[x] ^ (row[x] >> 8)) & 0xffff) != 0) return false;
    }
    return true;
}

// The tiles an image is cut into: all of one size, a multiple of 64 that the encoders take.
struct Tiling {
    int width, height, columns, rows;
    int count() const { return columns * rows; }
};

Tiling tilingFor(const QImage& image) {
    auto side = [](int length) { return std::min(kTileSide, (length + 63) / 64 * 64); };
    Tiling t{side(image.width()), side(image.height()), 0, 0};
    t.columns = (image.width() + t.width - 1) / t.width;
    t.rows = (image.height() + t.height - 1) / t.height;
    return t;
}

// One tile's planes. Pixels past the image's right and bottom edges repeat its last column and
// row, which codes smaller than a hard edge; the file crops them away.
struct TilePlanes {
    std::vector<uint8_t> storage;
    uint8_t* plane[3];
    int stride[3];
};

TilePlanes tilePlanes(int width, int height, bool halfChroma) {
    const int chromaWidth = halfChroma ? width / 2 : width, chromaHeight = halfChroma ? height / 2 : height;
    const size_t luma = size_t(width) * size_t(height), chroma = size_t(chromaWidth) * size_t(chromaHeight);
    TilePlanes p;
    p.storage.assign(luma + 2 * chroma, 128);
    p.plane[0] = p.storage.data(), p.plane[1] = p.plane[0] + luma, p.plane[2] = p.plane[1] + chroma;
    p.stride[0] = width, p.stride[1] = p.stride[2] = chromaWidth;
    return p;
}

const QRgb* imageRow(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(std::min(y, image.height() - 1)));
}

// 4:2:0: each chroma sample is that of its 2 x 2 block's mean colour.
void fillTile420(const QImage& image, int x0, int y0, const Tiling& tile, TilePlanes& p) {
    const int lastX = image.width() - 1;
    for (int ty = 0; ty < tile.height; ty += 2) {
        const QRgb* row0 = imageRow(image, y0 + ty);
        const QRgb* row1 = imageRow(image, y0 + ty + 1);
        uint8_t* luma0 = p.plane[0] + ty * p.stride[0];
        uint8_t* luma1 = luma0 + p.stride[0];
        uint8_t* cb = p.plane[1] + ty / 2 * p.stride[1];
        uint8_t* cr = p.plane[2] + ty / 2 * p.stride[2];
        for (int tx = 0; tx < tile.width; tx += 2) {
            const int a = std::min(x0 + tx, lastX), b = std::min(x0 + tx + 1, lastX);
            const QRgb px[4] = {row0[a], row0[b], row1[a], row1[b]};
            luma0[tx] = Ycc::luma(px[0]), luma0[tx + 1] = Ycc::luma(px[1]);
            luma1[tx] = Ycc::luma(px[2]), luma1[tx + 1] = Ycc::luma(px[3]);
            int r = 0, g = 0, bl = 0;
            for (QRgb q : px) r += qRed(q), g += qGreen(q), bl += qBlue(q);
            cb[tx / 2] = Ycc::chroma(r, g, bl, 4, false);
            cr[tx / 2] = Ycc::chroma(r, g, bl, 4, true);
        }
    }
}

// 4:4:4, or luma alone for a grey image.
void fillTile444(const QImage& image, int x0, int y0, const Tiling& tile, bool grey, TilePlanes& p) {
    const int lastX = image.width() - 1;
    for (int ty = 0; ty < tile.height; ++ty) {
        const QRgb* row = imageRow(image, y0 + ty);
        uint8_t* luma = p.plane[0] + ty * p.stride[0];
        for (int tx = 0; tx < tile.width; ++tx) luma[tx] = Ycc::luma(row[std::min(x0 + tx, lastX)]);
        if (grey) continue;
        uint8_t* cb = p.plane[1] + ty * p.stride[1];
        uint8_t* cr = p.plane[2] + ty * p.stride[2];
        for (int tx = 0; tx < tile.width; ++tx) {
            const QRgb px = row[std::min(x0 + tx, lastX)];
            cb[tx] = Ycc::chroma(qRed(px), qGreen(px), qBlue(px), 1, false);
            cr[tx] = Ycc::chroma(qRed(px), qGreen(px), qBlue(px), 1, true);
        }
    }
}

// What the threads encoding one image share: the next tile to take, the coded tiles, the codec's
// configuration (the same from every encoder, kept from the first) and the first failure.
struct TileQueue {
    explicit TileQueue(int count) : tiles(static_cast<size_t>(count)) {}
    std::vector<std::string> tiles;
    std::string config;
    std::string error;
    std::mutex mutex;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};

    // The next tile's index, or -1 when none is left or one has failed.
    int take() {
        if (failed) return -1;
        const int index = next.fetch_add(1);
        return index < static_cast<int>(tiles.size()) ? index : -1;
    }
    void fail(std::string why) {
        std::lock_guard lock(mutex);
        if (error.empty()) error = std::move(why);
        failed = true;
    }
    void offerConfig(std::string made) {
        std::lock_guard lock(mutex);
        if (config.empty()) config = std::move(made);
    }
    // Checks that every tile came back; the reason otherwise.
    bool complete(std::string* reason) {
        if (!failed &&
            std::any_of(tiles.begin(), tiles.end(), [](const std::string& t) { return t.empty(); }))
            error = "the encoder returned no picture for a tile";
        if (!error.empty() || config.empty()) {
            setReason(reason, error.empty() ? "the encoder gave no configuration" : error);
            return false;
        }
        return true;
    }
};

// Runs work on as many threads as there are usable cores and tiles, this one among them; each
// takes tiles until none is left. Without a thread to spare, this one does the rest.
void onWorkers(int tiles, const std::function<void()>& work) {
    const int threads = std::min(tiles, usableCores());
    std::vector<std::thread> started;
    try {
        for (int i = 1; i < threads; ++i) started.emplace_back(work);
    } catch (const std::system_error&) {}
    work();
    for (std::thread& thread : started) thread.join();
}

QByteArray gridFile(HeifGrid::Codec codec, const QImage& image, const Tiling& tiling, int channels,
                    TileQueue& queue) {
    HeifGrid grid;
    grid.codec = codec;
    grid.config = std::move(queue.config);
    grid.width = image.width(), grid.height = image.height();
    grid.tileWidth = tiling.width, grid.tileHeight = tiling.height;
    grid.columns = tiling.columns, grid.rows = tiling.rows;
    grid.channels = channels;
    grid.tiles = std::move(queue.tiles);
    return writeHeifGrid(grid);
}

// ---- HEVC (HEIC) ----

// The SPS's profile, tier and level: 12 bytes after its 2-byte header and first byte, with the
// bytes that keep start codes out of NAL units removed.
std::string profileTierLevel(const std::string& sps) {
    std::string rbsp;
    int zeros = 0;
    for (size_t i = 2; i < sps.size() && rbsp.size() < 13; ++i) {
        const auto byte = static_cast<uint8_t>(sps[i]);
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        rbsp.push_back(static_cast<char>(byte));
    }
    return rbsp.size() == 13 ? rbsp.substr(1) : std::string();
}

// The hvcC record from the encoder's parameter sets (each a NAL unit without its length).
std::string hevcConfig(const std::vector<std::string>& parameterSets) {
    std::string sps;
    for (const std::string& nal : parameterSets)
        if (!nal.empty() && ((static_cast<uint8_t>(nal[0]) >> 1) & 0x3f) == 33) sps = nal;
    const std::string ptl = profileTierLevel(sps);
    if (ptl.empty()) return {};
    std::string c;
    c.push_back(1);                      // configuration version
    c += ptl;                            // profile space, tier, profile, compatibility, constraints, level
    c += std::string("\xf0\x00\xfc", 3); // no spatial segmentation or parallelism signalled
    c.push_back(static_cast<char>(0xfc | 1)); // 4:2:0
    c.push_back(static_cast<char>(0xf8));     // 8-bit luma
    c.push_back(static_cast<char>(0xf8));     // 8-bit chroma
    c += std::string("\0\0", 2);              // frame rate unknown
    c.push_back(0x0f);                        // one temporal layer, nested; 4-byte NAL lengths
    c.push_back(static_cast<char>(parameterSets.size()));
    for (const std::string& nal : parameterSets) {
        c.push_back(static_cast<char>(0x80 | ((static_cast<uint8_t>(nal[0]) >> 1) & 0x3f)));
        c += std::string("\0\1", 2);
        c.push_back(static_cast<char>(nal.size() >> 8));
        c.push_back(static_cast<char>(nal.size() & 0xff));
        c += nal;
    }
    return c;
}

// x265's one-time setup of its routines is not safe to run from two threads at once.
std::mutex& x265OpenMutex() {
    static std::mutex mutex;
    return mutex;
}

// One thread's encoder: every tile it takes is coded as a picture of its own (IDR), each NAL unit
// prefixed with its 4-byte length as the file holds it.
void encodeHevcTiles(const x265_api* api, const QImage& image, const Tiling& tiling, int qp,
                     TileQueue& queue) {
    std::unique_ptr<x265_param, void (*)(x265_param*)> param(api->param_alloc(), api->param_free);
    std::unique_ptr<x265_picture, void (*)(x265_picture*)> in(api->picture_alloc(), api->picture_free);
    std::unique_ptr<x265_picture, void (*)(x265_picture*)> out(api->picture_alloc(), api->picture_free);
    if (!param || !in || !out) return queue.fail("x265 could not start");
    if (api->param_default_preset(param.get(), kHeicPreset, "zerolatency") < 0)
        return queue.fail("x265 lacks the preset " + std::string(kHeicPreset));
    const std::pair<const char*, std::string> options[] = {
        // One thread each: the tiles are what run at once.
        {"pools", "none"},
        {"frame-threads", "1"},
        {"wpp", "0"},
        {"lookahead-slices", "0"},
        {"keyint", "1"},
        {"min-keyint", "1"},
        {"bframes", "0"},
        {"scenecut", "0"},
        {"open-gop", "0"},
        // Small coding blocks whose transforms split three levels, with the fastest mode decision:
        // on diagrams' flat fills and thin lines a little faster than the preset's own choices,
        // a third smaller and closer to the drawing (77 dB against 72).
        {"qp", std::to_string(qp)},
        {"ctu", "16"},
        {"tu-intra-depth", "3"},
        {"rd", "1"},
        {"input-res", std::to_string(tiling.width) + "x" + std::to_string(tiling.height)},
        {"input-csp", "i420"},
        {"fps", "1"},
        {"annexb", "0"},
        {"info", "0"},
        {"repeat-headers", "0"},
        {"aud", "0"},
        {"log-level", "none"},
        {"range", "full"},
        {"colorprim", "bt709"},
        {"transfer", "iec61966-2-1"},
        {"colormatrix", "smpte170m"}};
    for (const auto& [name, value] : options)
        if (api->param_parse(param.get(), name, value.c_str()) != 0)
            return queue.fail("x265 refused " + std::string(name) + "=" + value);
    x265_encoder* opened = nullptr;
    {
        std::lock_guard lock(x265OpenMutex());
        opened = api->encoder_open(param.get());
    }
    if (!opened) return queue.fail("x265 could not open an encoder");
    std::unique_ptr<x265_encoder, void (*)(x265_encoder*)> encoder(opened, api->encoder_close);

    x265_nal* nals = nullptr;
    uint32_t count = 0;
    if (api->encoder_headers(encoder.get(), &nals, &count) < 0) return queue.fail("x265 wrote no headers");
    std::vector<std::string> parameterSets;
    for (uint32_t i = 0; i < count; ++i)
        if (nals[i].type >= 32 && nals[i].type <= 34 && nals[i].sizeBytes > 4)
            parameterSets.emplace_back(reinterpret_cast<const char*>(nals[i].payload) + 4,
                                       nals[i].sizeBytes - 4);
    std::string config = hevcConfig(parameterSets);
    if (config.empty()) return queue.fail("x265 wrote no usable sequence parameters");
    queue.offerConfig(std::move(config));

    // Pictures come back by their timestamps, which carry the tiles' indices.
    auto keep = [&](int got) {
        if (got <= 0) return;
        const auto index = static_cast<size_t>(out->pts);
        if (index >= queue.tiles.size()) return queue.fail("x265 returned a picture it was not given");
        std::string& tile = queue.tiles[index];
        for (uint32_t i = 0; i < count; ++i)
            if (nals[i].type < 32)
                tile.append(reinterpret_cast<const char*>(nals[i].payload), nals[i].sizeBytes);
    };
    TilePlanes planes = tilePlanes(tiling.width, tiling.height, true);
    for (int index = queue.take(); index >= 0; index = queue.take()) {
        fillTile420(image, index % tiling.columns * tiling.width, index / tiling.columns * tiling.height,
                    tiling, planes);
        api->picture_init(param.get(), in.get());
        in->colorSpace = X265_CSP_I420;
        in->bitDepth = 8;
        in->pts = index;
        for (int c = 0; c < 3; ++c) in->planes[c] = planes.plane[c], in->stride[c] = planes.stride[c];
        const int got = api->encoder_encode(encoder.get(), &nals, &count, in.get(), out.get());
        if (got < 0) return queue.fail("x265 failed on a tile");
        keep(got);
    }
    for (int got; (got = api->encoder_encode(encoder.get(), &nals, &count, nullptr, out.get())) > 0;)
        keep(got);
}

// ---- AV1 (AVIF) ----

// Reads bits most significant first; past the end it reads zeros and `overrun` is set.
struct BitReader {
    const uint8_t* data;
    size_t size, at = 0;
    bool overrun = false;
    uint32_t read(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++at) {
            overrun |= at / 8 >= size;
            v = v << 1 | (overrun ? 0 : (data[at / 8] >> (7 - at % 8)) & 1);
        }
        return v;
    }
    void uvlc() {
        int zeros = 0;
        while (!overrun && !read(1)) ++zeros;
        if (zeros < 32) read(zeros);
    }
};

// The av1C record: the sequence header's profile, first level and tier, the sampling, and the
// header itself. Empty if the header is cut short.
std::string av1Config(const std::string& sequenceHeaderObu, size_t payloadAt, bool grey) {
    BitReader bits{reinterpret_cast<const uint8_t*>(sequenceHeaderObu.data()) + payloadAt,
                   sequenceHeaderObu.size() - payloadAt};
    const uint32_t profile = bits.read(3);
    bits.read(1); // still picture
    uint32_t level = 0, tier = 0;
    if (bits.read(1)) { // reduced still-picture header
        level = bits.read(5);
    } else {
        bool decoderModel = false;
        if (bits.read(1)) { // timing info
            bits.read(32), bits.read(32);
            if (bits.read(1)) bits.uvlc();
            decoderModel = bits.read(1);
            if (decoderModel) bits.read(5), bits.read(32), bits.read(5), bits.read(5);
        }
        bits.read(1); // initial display delay present
        bits.read(5); // operating points, less one: the first one's level is the one recorded
        bits.read(12);
        level = bits.read(5);
        if (level > 7) tier = bits.read(1);
    }
    if (bits.overrun) return {};
    std::string c;
    c.push_back(static_cast<char>(0x81)); // marker, version 1
    c.push_back(static_cast<char>(profile << 5 | level));
    // 8-bit; grey is monochrome, whose chroma counts as halved both ways; else 4:4:4.
    c.push_back(static_cast<char>(tier << 7 | (grey ? 0x10 | 0x08 | 0x04 : 0)));
    c.push_back(0);
    return c + sequenceHeaderObu;
}

// Appends an encoder packet's OBUs to tile, all but temporal delimiters, which a file's image
// data leaves out. The first sequence header found is kept in *sequenceHeader, with where its
// payload starts. False if the packet does not parse.
bool appendObus(const uint8_t* data, size_t size, std::string& tile, std::string* sequenceHeader,
                size_t* payloadAt) {
    size_t at = 0;
    while (at < size) {
        const uint8_t header = data[at];
        const int type = (header >> 3) & 0x0f;
        size_t head = (header & 0x04) ? 2 : 1, length = 0;
        if (header & 0x02) {
            int shift = 0;
            for (;; shift += 7) {
                if (at + head >= size || shift > 56) return false;
                const uint8_t byte = data[at + head++];
                length |= size_t(byte & 0x7f) << shift;
                if (!(byte & 0x80)) break;
            }
        } else {
            if (at + head > size) return false;
            length = size - at - head;
        }
        if (length > size - at - head) return false;
        const size_t end = at + head + length;
        if (type != 2) tile.append(reinterpret_cast<const char*>(data + at), end - at);
        if (type == 1 && sequenceHeader && sequenceHeader->empty()) {
            sequenceHeader->assign(reinterpret_cast<const char*>(data + at), end - at);
            *payloadAt = head;
        }
        at = end;
    }
    return true;
}

// One thread's encoder: every tile it takes is coded as a key frame of its own.
void encodeAv1Tiles(const AomLibrary* aom, const QImage& image, const Tiling& tiling, int quantizer,
                    bool grey, TileQueue& queue) {
    aom_codec_iface_t* iface = aom->aom_codec_av1_cx();
    aom_codec_enc_cfg_t cfg;
    if (aom->aom_codec_enc_config_default(iface, &cfg, AOM_USAGE_ALL_INTRA) != AOM_CODEC_OK)
        return queue.fail("the AV1 encoder has no still-image mode");
    cfg.g_w = static_cast<unsigned>(tiling.width);
    cfg.g_h = static_cast<unsigned>(tiling.height);
    cfg.g_threads = 1;            // the tiles are what run at once
    cfg.g_profile = grey ? 0 : 1; // 4:4:4 needs the High profile
    cfg.monochrome = grey;
    cfg.rc_end_usage = AOM_Q;
    cfg.rc_min_quantizer = cfg.rc_max_quantizer = static_cast<unsigned>(quantizer);
    aom_codec_ctx_t codec;
    if (aom->aom_codec_enc_init_ver(&codec, iface, &cfg, 0, AOM_ENCODER_ABI_VERSION) != AOM_CODEC_OK)
        return queue.fail(std::string("the AV1 encoder could not start: ") + aom->aom_codec_error(&codec));
    std::unique_ptr<aom_codec_ctx_t, std::function<void(aom_codec_ctx_t*)>> guard(
        &codec, [aom](aom_codec_ctx_t* c) { aom->aom_codec_destroy(c); });
    const std::pair<int, int> controls[] = {
        {AOME_SET_CPUUSED, kAvifSpeed},
        {AOME_SET_CQ_LEVEL, quantizer},
        // How the planes are made: sRGB primaries and curve, full-range BT.601 matrix.
        {AV1E_SET_COLOR_PRIMARIES, AOM_CICP_CP_BT_709},
        {AV1E_SET_TRANSFER_CHARACTERISTICS, AOM_CICP_TC_SRGB},
        {AV1E_SET_MATRIX_COEFFICIENTS, AOM_CICP_MC_BT_601},
        {AV1E_SET_COLOR_RANGE, AOM_CR_FULL_RANGE}};
    for (auto [id, value] : controls)
        if (aom->aom_codec_control(&codec, id, value) != AOM_CODEC_OK)
            return queue.fail(std::string("the AV1 encoder refused a setting: ") +
                              aom->aom_codec_error(&codec));

    TilePlanes planes = tilePlanes(tiling.width, tiling.height, grey);
    aom_image_t picture;
    if (!aom->aom_img_wrap(&picture, grey ? AOM_IMG_FMT_I420 : AOM_IMG_FMT_I444, cfg.g_w, cfg.g_h, 1,
                           planes.storage.data()))
        return queue.fail("the AV1 encoder could not take the tile");
    picture.range = AOM_CR_FULL_RANGE;
    picture.monochrome = grey;

    // Frames come back in the order they were given.
    std::deque<int> pending;
    std::string sequenceHeader;
    size_t payloadAt = 0;
    auto collect = [&] {
        aom_codec_iter_t iter = nullptr;
        while (const aom_codec_cx_pkt_t* packet = aom->aom_codec_get_cx_data(&codec, &iter)) {
            if (packet->kind != AOM_CODEC_CX_FRAME_PKT) continue;
            if (pending.empty()) return queue.fail("the AV1 encoder returned a frame it was not given");
            const int index = pending.front();
            pending.pop_front();
            if (!appendObus(static_cast<const uint8_t*>(packet->data.frame.buf), packet->data.frame.sz,
                            queue.tiles[static_cast<size_t>(index)], &sequenceHeader, &payloadAt))
                return queue.fail("the AV1 encoder returned a frame that does not parse");
        }
    };
    for (int index = queue.take(); index >= 0; index = queue.take()) {
        fillTile444(image, index % tiling.columns * tiling.width, index / tiling.columns * tiling.height,
                    tiling, grey, planes);
        pending.push_back(index);
        if (aom->aom_codec_encode(&codec, &picture, index, 1, AOM_EFLAG_FORCE_KF) != AOM_CODEC_OK)
            return queue.fail(std::string("the AV1 encoder failed on a tile: ") +
                              aom->aom_codec_error(&codec));
        collect();
    }
    if (aom->aom_codec_encode(&codec, nullptr, 0, 0, 0) == AOM_CODEC_OK) collect();
    if (sequenceHeader.empty()) return;
    std::string config = av1Config(sequenceHeader, payloadAt, grey);
    if (config.empty()) return queue.fail("the AV1 encoder wrote a sequence header that does not parse");
    queue.offerConfig(std::move(config));
}

} // namespace

std::optional<QByteArray> encodeHeicTiles(const QImage& image, double quality, std::string* reason) {
    const x265_api* api = x265Library(reason);
    if (!api) return std::nullopt;
    // Quality 1 is quantizer 0, quality 0 the coarsest HEVC has (51).
    const int qp = static_cast<int>(std::lround((1.0 - std::clamp(quality, 0.0, 1.0)) * 51));
    const Tiling tiling = tilingFor(image);
    TileQueue queue(tiling.count());
    onWorkers(tiling.count(), [&] { encodeHevcTiles(api, image, tiling, qp, queue); });
    if (!queue.complete(reason)) return std::nullopt;
    return gridFile(HeifGrid::Codec::hevc, image, tiling, 3, queue);
}

std::optional<QByteArray> encodeAvifTiles(const QImage& image, double quality, std::string* reason) {
    const AomLibrary* aom = aomLibrary(reason);
    if (!aom) return std::nullopt;
    // A grey image is written without colour planes: a third of the samples to encode, and its
    // pixels come back the same.
    const bool grey = isGrey(image);
    const int quantizer = static_cast<int>(std::lround((1.0 - std::clamp(quality, 0.0, 1.0)) * 63));
    const Tiling tiling = tilingFor(image);
    TileQueue queue(tiling.count());
    onWorkers(tiling.count(), [&] { encodeAv1Tiles(aom, image, tiling, quantizer, grey, queue); });
    if (!queue.complete(reason)) return std::nullopt;
    return gridFile(HeifGrid::Codec::av1, image, tiling, grey ? 1 : 3, queue);
}

} // namespace tarlo
