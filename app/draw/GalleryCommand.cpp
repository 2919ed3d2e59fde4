// `tarlo gallery`: the node-shape and colour-token gallery as one PNG per appearance.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/NodeGalleryView.h"
#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QDir>
#include <QPainter>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kGalleryUsage = R"(usage: tarlo gallery [options]

Renders the node-shape & color-token gallery to PNGs (one per appearance), a
quick way to confirm shapes and palette colors read correctly light vs dark.

options:
  -o, --out-dir <dir>   output directory (default: $TMPDIR/tarlo-gallery)
  --scale <n>           pixel scale factor (default: 2)
  --light               only the light-mode image
  --dark                only the dark-mode image
  -h, --help            show this help

Writes gallery-light.png and/or gallery-dark.png into the output directory.)";

// The largest --scale accepted; 16 itself passes.
constexpr double kMaxScale = 16;

// The default folder lies in the shared temporary folder, where another user could have
// planted it; it is used only when it is ours and not a symbolic link.
void checkDefaultFolder(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and the symbolic link test below
    // could never match.
    if (::lstat(path.c_str(), &st) != 0) return; // created below
    if (S_ISLNK(st.st_mode)) throw CLIError(path + " is a symbolic link; choose a folder with -o");
    if (!S_ISDIR(st.st_mode)) throw CLIError(path + " is not a folder; choose a folder with -o");
    if (st.st_uid != ::getuid()) throw CLIError(path + " belongs to another user; choose a folder with -o");
}

} // namespace

// Parses the options, settles the output folder, then paints, encodes and writes one image per
// scheme in turn. A failure returns at once, so a light image already written stays when the dark
// one fails.
int gallery(const Args& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> outDir;
    double scale = 2;
    // --light and --dark each replace the whole list, so the last one given wins: --light --dark
    // draws only the dark image.
    std::vector<ColorScheme> schemes{ColorScheme::light, ColorScheme::dark};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--out-dir") {
            outDir = optionValue(args, i, true);
        } else if (a == "--scale") {
            // A missing value leaves v empty and is refused like an unreadable one.
            std::optional<double> v = i + 1 < args.size() ? parseDecimal(args[++i]) : std::nullopt;
            // Written as !(*v > 0) so that NaN, which fails every comparison, is refused along
            // with zero and negatives.
            if (!v || !(*v > 0) || !std::isfinite(*v) || *v > kMaxScale)
                return fail(err, "invalid value for --scale");
            scale = *v;
        } else if (a == "--light") {
            schemes = {ColorScheme::light};
        } else if (a == "--dark") {
            schemes = {ColorScheme::dark};
        } else if (a == "-h" || a == "--help") {
            out << kGalleryUsage << '\n' << std::flush;
            return 0;
        } else {
            return fail(err, "unknown option " + a);
        }
    }
    std::string folder =
        outDir ? *outDir : (QDir::tempPath() + QStringLiteral("/tarlo-gallery")).toStdString();
    try {
        if (!outDir) checkDefaultFolder(folder);
        createDirectories(folder);
        // The first check stops before anything is created through an existing link; this one
        // looks at what stands there afterwards, including a folder that appeared in between. A
        // folder given with -o skips both.
        if (!outDir) checkDefaultFolder(folder);
    } catch (const std::exception& e) {
        return fail(err, e.what());
    }
    // Has to come before the view is measured and painted, since Qt needs a GUI application object
    // for fonts and text.
    ensureGuiApplication();
    NodeGalleryView view;
    double height = view.height();
    try {
        // Refuses an excessive size before any pixels are allocated or converted to int.
        checkImageSize(view.width, height, scale, ImageLimit{});
    } catch (const ExportError& e) {
        return fail(err, e.what());
    }
    // Rounded up so that a fractional edge keeps its last pixels: 300.5 at scale 1.5 is 450.75 and
    // becomes 451.
    double wide = std::ceil(view.width * scale), high = std::ceil(height * scale);
    TarloTheme theme;
    for (ColorScheme scheme : schemes) {
        QImage image(static_cast<int>(wide), static_cast<int>(high), QImage::Format_RGB32);
        // QImage is null when its pixels could not be allocated.
        if (image.isNull()) return fail(err, "gallery render failed");
        prepareDiagramImage(image);
        const Appearance& appearance = Appearance::of(scheme);
        // A new QImage holds uninitialised pixels, so the background must cover all of it before
        // painting.
        image.fill(appearance.textBackground);
        {
            // The inner block ends the painter before the image is encoded.
            QPainter painter(&image);
            // The view paints in its own units and the painter enlarges them, so shapes and text
            // are drawn at full resolution.
            painter.scale(scale, scale);
            view.paint(painter, theme, appearance);
        }
        std::optional<QByteArray> bytes = encodeImage(image, OutputFormat::png, 0.9);
        if (!bytes) return fail(err, "could not encode gallery PNG");
        std::string file = (std::filesystem::path(folder) /
                            (scheme == ColorScheme::dark ? "gallery-dark.png" : "gallery-light.png"))
                               .string();
        try {
            writeFileAtomically(file,
                                std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
        } catch (const std::exception& e) {
            return fail(err, e.what());
        }
        // Printed and flushed per file, only after its write succeeded.
        out << "tarlo: rendered " << file << '\n' << std::flush;
    }
    return 0;
}

} // namespace tarlo::RenderCLI
