#include "app/diagram/OutputFormat.h"

#include "app/diagram/DiagramExport.h"
#include "app/theme/TarloTheme.h"
#include "engine/Tarlo.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <map>
#include <tuple>
#include <unistd.h>

using namespace tarlo;

namespace {

QImage halfTransparent() {
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) image.setPixelColor(x, y, QColor(200, 30, 30));
    return image;
}

TEST(OutputFormatTest, NamesAreCaseInsensitive) {
    struct Case {
        const char* name;
        std::optional<OutputFormat> format;
    } cases[] = {{"png", OutputFormat::png},   {"JPG", OutputFormat::jpeg},  {"Jpeg", OutputFormat::jpeg},
                 {"tif", OutputFormat::tiff},  {"HEIF", OutputFormat::heic}, {"heic", OutputFormat::heic},
                 {"AVIF", OutputFormat::avif}, {"gif", std::nullopt},        {"jpe", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(outputFormatNamed(c.name), c.format) << c.name;
    EXPECT_EQ(fileExtension(OutputFormat::jpeg), "jpg");
    EXPECT_EQ(formatName(OutputFormat::jpeg), "jpeg");
}

TEST(OutputFormatTest, QtFormatsRoundTripAndKeepOrDropTransparency) {
    struct Case {
        OutputFormat format;
        bool keepsAlpha;
    } cases[] = {{OutputFormat::png, true}, {OutputFormat::tiff, true}, {OutputFormat::jpeg, false}};
    for (const auto& c : cases) {
        std::string reason;
        auto bytes = encodeImage(halfTransparent(), c.format, 0.9, &reason);
        ASSERT_TRUE(bytes) << formatName(c.format) << ": " << reason;
        QImage decoded = QImage::fromData(*bytes);
        ASSERT_FALSE(decoded.isNull()) << formatName(c.format);
        EXPECT_EQ(decoded.size(), QSize(40, 30));
        QColor right = decoded.pixelColor(35, 15);
        if (c.keepsAlpha) {
            EXPECT_EQ(right.alpha(), 0) << formatName(c.format);
        } else {
            EXPECT_GT(right.red(), 240);
            EXPECT_GT(right.green(), 240);
        }
    }
}

// Every channel differs in every pixel, so a swapped or shifted channel shows.
TEST(OutputFormatTest, PngKeepsEveryPixelOfEachSourceLayout) {
    QImage source(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            source.setPixelColor(x, y, QColor(10 + 30 * x, 200 - 35 * y, 5 * x * y + 3));
    struct Case {
        const char* name;
        QImage image;
    } cases[] = {{"RGB32", source},
                 {"RGB888", source.convertToFormat(QImage::Format_RGB888)},
                 {"ARGB32 opaque", source.convertToFormat(QImage::Format_ARGB32)}};
    for (const Case& c : cases) {
        auto bytes = encodeImage(c.image, OutputFormat::png, 0.9);
        ASSERT_TRUE(bytes) << c.name;
        QImage decoded = QImage::fromData(*bytes, "PNG");
        ASSERT_EQ(decoded.size(), source.size()) << c.name;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(decoded.pixel(x, y), source.pixel(x, y)) << c.name << " at " << x << "," << y;
    }
}

// An opaque image in greys alone is written as 8-bit grey, with the same pixels; one coloured
// pixel, or transparency, keeps the colour channels.
TEST(OutputFormatTest, GreyImagesAreWrittenAsGrey) {
    QImage grey(9, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            grey.setPixelColor(x, y, QColor(28 * x + 3 * y, 28 * x + 3 * y, 28 * x + 3 * y));
    QImage tinted = grey;
    tinted.setPixelColor(8, 3, QColor(120, 121, 120));
    QImage clear = grey.convertToFormat(QImage::Format_ARGB32);
    clear.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    struct Case {
        const char* name;
        QImage image;
        bool greyFile;
    } cases[] = {{"grey", grey, true}, {"one pixel tinted", tinted, false}, {"transparent", clear, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = encodeImage(c.image, OutputFormat::png, 0.9);
        ASSERT_TRUE(bytes);
        // Colour type, the byte after the bit depth in the header chunk: 0 grey, 2 RGB, 6 RGBA.
        ASSERT_GT(bytes->size(), 26);
        EXPECT_EQ(bytes->at(25) == 0, c.greyFile);
        QImage decoded = QImage::fromData(*bytes, "PNG");
        ASSERT_EQ(decoded.size(), c.image.size());
        for (int y = 0; y < c.image.height(); ++y)
            for (int x = 0; x < c.image.width(); ++x)
                EXPECT_EQ(decoded.pixel(x, y), c.image.pixel(x, y)) << x << "," << y;
    }
}

// Noise barely compresses: the data spans several chunks, past the room first tried for it.
TEST(OutputFormatTest, PngOfNoiseKeepsEveryPixel) {
    QImage noise(800, 600, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    auto bytes = encodeImage(noise, OutputFormat::png, 0.9);
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->size(), 1 << 20);
    QImage decoded = QImage::fromData(*bytes, "PNG");
    ASSERT_EQ(decoded.size(), noise.size());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), noise);
}

// Decodes with the platform's command-line decoders, which are the formats' reference readers.
bool decodesWith(const std::string& command, const QByteArray& bytes, const char* suffix) {
    auto path = std::filesystem::temp_directory_path() / ("tarlo-format-test" + std::string(suffix));
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    std::string cmd = command + " '" + path.string() + "' >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    std::filesystem::remove(path);
    return status == 0;
}

TEST(OutputFormatTest, HeicAndAvifEncodeDecodableFiles) {
    for (OutputFormat format : {OutputFormat::heic, OutputFormat::avif}) {
        std::string reason;
        auto bytes = encodeImage(halfTransparent(), format, 0.5, &reason);
        ASSERT_TRUE(bytes) << formatName(format) << ": " << reason;
        EXPECT_GT(bytes->size(), 100);
    }
    EXPECT_TRUE(decodesWith("heif-info", *encodeImage(halfTransparent(), OutputFormat::heic, 0.9), ".heic"));
    EXPECT_TRUE(
        decodesWith("avifdec --info", *encodeImage(halfTransparent(), OutputFormat::avif, 0.9), ".avif"));
}

// Decoded back to PNG by the reference decoder (command in out), or a null image.
QImage decodedWith(const std::string& command, const QByteArray& bytes, const char* suffix) {
    auto dir = std::filesystem::temp_directory_path();
    // Named for this process: ctest runs the tests that decode at once.
    const std::string stem = "tarlo-colour-test-" + std::to_string(::getpid());
    auto in = dir / (stem + suffix), out = dir / (stem + ".png");
    std::ofstream(in, std::ios::binary).write(bytes.constData(), bytes.size());
    std::string cmd = command + " '" + in.string() + "' '" + out.string() + "' >/dev/null 2>&1";
    QImage image = std::system(cmd.c_str()) == 0 ? QImage(QString::fromStdString(out.string())) : QImage();
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return image;
}

// The lossy encoders read the drawn pixels in place, opaque or flattened: each colour comes back
// as itself, not with its channels swapped.
TEST(OutputFormatTest, HeicAndAvifKeepEachColour) {
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230)};
    struct Case {
        const char* name;
        QImage::Format format;
    } cases[] = {{"opaque", QImage::Format_RGB32}, {"with alpha", QImage::Format_ARGB32_Premultiplied}};
    for (const Case& c : cases) {
        QImage image(96, 64, c.format);
        for (int band = 0; band < 3; ++band)
            for (int y = 0; y < 64; ++y)
                for (int x = band * 32; x < band * 32 + 32; ++x) image.setPixelColor(x, y, colours[band]);
        for (auto [format, command, suffix] : {std::tuple{OutputFormat::heic, "heif-convert", ".heic"},
                                               std::tuple{OutputFormat::avif, "avifdec", ".avif"}}) {
            QImage back = decodedWith(command, *encodeImage(image, format, 0.9), suffix);
            ASSERT_FALSE(back.isNull()) << c.name << ", " << formatName(format);
            for (int band = 0; band < 3; ++band) {
                QColor got = back.pixelColor(band * 32 + 16, 32), want = colours[band];
                EXPECT_NEAR(got.red(), want.red(), 24)
                    << c.name << ", " << formatName(format) << ", " << band;
                EXPECT_NEAR(got.green(), want.green(), 24) << c.name << ", " << formatName(format);
                EXPECT_NEAR(got.blue(), want.blue(), 24) << c.name << ", " << formatName(format);
            }
        }
    }
}

// Odd sides leave the last column and row of a subsampled image with chroma samples of their
// own: their colour comes back there too, at the corner as along the edges.
TEST(OutputFormatTest, HeicAndAvifKeepColourAtOddEdges) {
    const QColor left(220, 30, 30), right(40, 60, 230);
    QImage image(97, 65, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, x < 80 ? left : right);
    for (auto [format, command, suffix] : {std::tuple{OutputFormat::heic, "heif-convert", ".heic"},
                                           std::tuple{OutputFormat::avif, "avifdec", ".avif"}}) {
        QImage back = decodedWith(command, *encodeImage(image, format, 0.9), suffix);
        ASSERT_EQ(back.size(), image.size()) << formatName(format);
        for (QPoint at : {QPoint(96, 64), QPoint(96, 20), QPoint(88, 64), QPoint(40, 64)}) {
            const QColor got = back.pixelColor(at), want = at.x() < 80 ? left : right;
            EXPECT_NEAR(got.red(), want.red(), 24) << formatName(format) << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 24)
                << formatName(format) << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(got.blue(), want.blue(), 24)
                << formatName(format) << " at " << at.x() << "," << at.y();
        }
    }
}

// A large image is written as a grid of tiles: it comes back whole at its own size, with each
// colour in place across the tiles' seams and in the last row and column of tiles, which are cut
// short; a grey one too.
TEST(OutputFormatTest, HeicAndAvifOfManyTilesComeBackWhole) {
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230),
                              QColor(240, 200, 40)};
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // Regions of 275 x 300 that do not line up with the tiles.
        auto want = [&](int x, int y) {
            const QColor c = colours[(x / 275 + 2 * (y / 300)) % 4];
            return grey ? QColor(qGray(c.rgb()), qGray(c.rgb()), qGray(c.rgb())) : c;
        };
        QImage image(1100, 600, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, want(x, y));
        for (auto [format, command, suffix] : {std::tuple{OutputFormat::heic, "heif-convert", ".heic"},
                                               std::tuple{OutputFormat::avif, "avifdec", ".avif"}}) {
            std::string reason;
            std::optional<QByteArray> bytes = encodeImage(image, format, 0.9, &reason);
            ASSERT_TRUE(bytes) << formatName(format) << ": " << reason;
            QImage back = decodedWith(command, *bytes, suffix);
            ASSERT_EQ(back.size(), image.size()) << formatName(format);
            for (QPoint at : {QPoint(137, 150), QPoint(412, 150), QPoint(511, 150), QPoint(512, 150),
                              QPoint(962, 150), QPoint(137, 450), QPoint(687, 511), QPoint(687, 512),
                              QPoint(1023, 450), QPoint(1024, 450), QPoint(1099, 599)}) {
                const QColor got = back.pixelColor(at), expected = want(at.x(), at.y());
                EXPECT_NEAR(got.red(), expected.red(), 24)
                    << formatName(format) << " at " << at.x() << "," << at.y();
                EXPECT_NEAR(got.green(), expected.green(), 24)
                    << formatName(format) << " at " << at.x() << "," << at.y();
                EXPECT_NEAR(got.blue(), expected.blue(), 24)
                    << formatName(format) << " at " << at.x() << "," << at.y();
            }
        }
    }
}

// A grey image is written as AVIF without colour planes and comes back as its greys; a single
// coloured patch, last in the image, keeps the colour planes and its colour.
TEST(OutputFormatTest, AvifOfGreyImageComesBackGrey) {
    const QColor patch(220, 30, 30);
    struct Case {
        const char* name;
        bool tinted;
    } cases[] = {{"grey", false}, {"grey but the last corner", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(130, 90, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int v = x < 65 ? 40 + y : 230 - y; // two bands of smooth greys
                image.setPixel(x, y, qRgb(v, v, v));
            }
        if (c.tinted)
            for (int y = 74; y < 90; ++y)
                for (int x = 114; x < 130; ++x) image.setPixelColor(x, y, patch);
        std::string reason;
        std::optional<QByteArray> bytes = encodeImage(image, OutputFormat::avif, 0.9, &reason);
        ASSERT_TRUE(bytes) << reason;
        QImage back = decodedWith("avifdec", *bytes, ".avif");
        ASSERT_EQ(back.size(), image.size());
        for (QPoint at : {QPoint(10, 10), QPoint(60, 80), QPoint(70, 5), QPoint(100, 60)}) {
            const QColor got = back.pixelColor(at), want = image.pixelColor(at);
            EXPECT_NEAR(got.red(), want.red(), 6) << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 6) << at.x() << "," << at.y();
            if (c.tinted) continue;
            EXPECT_EQ(got.red(), got.green()) << at.x() << "," << at.y();
            EXPECT_EQ(got.green(), got.blue()) << at.x() << "," << at.y();
        }
        const QColor corner = back.pixelColor(122, 82);
        if (c.tinted) {
            EXPECT_NEAR(corner.red(), patch.red(), 24);
            EXPECT_NEAR(corner.green(), patch.green(), 24);
            EXPECT_NEAR(corner.blue(), patch.blue(), 24);
        } else {
            EXPECT_EQ(corner.red(), corner.blue());
        }
    }
}

TEST(OutputFormatTest, EmptyImageIsNotEncoded) {
    std::string reason;
    EXPECT_FALSE(encodeImage(QImage(), OutputFormat::png, 0.9, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(flattenedOnWhite(QImage()).isNull());
}

TEST(OutputFormatTest, SanitizedFileNames) {
    EXPECT_EQ(sanitizedFileName("  Data / Flow  "), "Data - Flow");
    EXPECT_EQ(sanitizedFileName("   "), "diagram");
    EXPECT_EQ(sanitizedFileName("/"), "-");
    EXPECT_EQ(sanitizedFileName("a::b"), "a--b");
}

} // namespace

namespace {

// Past a format's side limit the encoder is not tried and the reason names the limit; at the
// limit it still encodes, and the format's reference reader opens it (a strip keeps this quick).
TEST(OutputFormatTest, SideLimitsAreSaidBeforeEncoding) {
    const std::map<OutputFormat, std::pair<const char*, const char*>> readers = {
        {OutputFormat::heic, {"heif-info", ".heic"}}, {OutputFormat::avif, {"avifdec --info", ".avif"}}};
    for (OutputFormat format : {OutputFormat::jpeg, OutputFormat::heic, OutputFormat::avif}) {
        int limit = maxImageSide(format);
        std::string reason;
        QImage over(limit + 1, 64, QImage::Format_RGB32);
        over.fill(Qt::white);
        EXPECT_FALSE(encodeImage(over, format, 0.5, &reason)) << formatName(format);
        EXPECT_NE(reason.find("image is at most " + std::to_string(limit) + " pixels wide and high"),
                  std::string::npos)
            << reason;
        QImage at(limit, 64, QImage::Format_RGB32);
        at.fill(Qt::white);
        std::optional<QByteArray> bytes = encodeImage(at, format, 0.5, &reason);
        ASSERT_TRUE(bytes) << formatName(format) << ": " << reason;
        if (auto reader = readers.find(format); reader != readers.end()) {
            EXPECT_TRUE(decodesWith(reader->second.first, *bytes, reader->second.second))
                << formatName(format);
        }
    }
}

// Tiled, the HEIC and AVIF encoders hold little beyond the image: their images have the drawing's
// pixel budget, as PNG's do, and the render's suggested scale keeps within a budget.
TEST(OutputFormatTest, HeicAndAvifImagesHaveTheDrawingsPixelBudget) {
    for (OutputFormat format : {OutputFormat::heic, OutputFormat::avif})
        EXPECT_EQ(imageLimit(format).pixels, imageLimit(OutputFormat::png).pixels) << formatName(format);
    EXPECT_EQ(imageLimit(OutputFormat::png).pixels, DiagramExport::kMaxPixels);

    Diagram diagram = Tarlo::parse("```mermaid\nflowchart LR\nA --> B --> C\n```\n").diagrams().front();
    const double budget = 20000;
    const ImageLimit limit{kMaxImageSide, budget};
    try {
        DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, 4, std::nullopt, limit);
        ADD_FAILURE() << "drawn past the budget";
    } catch (const ExportError& e) {
        ASSERT_GT(e.fittingScale, 0);
        ASSERT_LT(e.fittingScale, 4);
        QImage fits = DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light,
                                            e.fittingScale * 0.99, std::nullopt, limit);
        EXPECT_LE(double(fits.width()) * fits.height(), budget);
    }
}

} // namespace
