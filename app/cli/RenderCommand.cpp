/*
 * Turns documents into image files: arguments become a RenderOptions, folders are expanded into
 * document paths, and each document is parsed, drawn diagram by diagram, encoded and written.
 * Drawing stays on the calling thread, while encoding runs in futures held in a short queue that
 * is emptied from the front, so files appear in diagram order. Errors travel as exceptions: a bad
 * option leaves render at once, while a failing document is reported and the next one still runs.
 */
#include "app/cli/RenderCommand.h"

#include "app/diagram/DiagramExport.h"
#include "app/theme/TarloTheme.h"
#include "engine/io/FileIO.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <future>
#include <thread>

namespace tarlo {

namespace RenderCLI {

namespace {

constexpr std::string_view kRenderUsage = R"(usage: tarlo render <file.tarlo.md | dir> [...] [options]

options:
  -o, --out-dir <dir>   output directory (default: <file's dir>/assets)
  -f, --format <fmt>    png | jpeg | tiff | heic | avif (default: png)
  --quality <0…1>       compression quality for lossy formats (default: 0.9)
  --scale <n>           pixel scale factor (default: 2)
  --whole-doc           one image of the whole file instead of one per diagram
  --dark                render in dark mode (default: light)
  --light               render in light mode (the default)
  -h, --help            show this help

By default each diagram in a file is written to <out-dir>/<file>-<slug>.<format>.)";

// Larger scales only make images no screen needs, and can exhaust memory.
constexpr double kMaxScale = 16;

// Leaves i on the value, so the caller's ++i steps past it: in "-o out a.md", i goes from 0 to 1
// here and the loop goes on at a.md.
const std::string& valueAfter(const Args& args, size_t& i) {
    if (i + 1 >= args.size()) throw CLIError("missing value for " + args[i]);
    return args[++i];
}

std::string supportedFormats() {
    std::string names;
    for (OutputFormat f : allOutputFormats()) {
        if (!names.empty()) names += ", ";
        names += formatName(f);
    }
    return names;
}

} // namespace

std::string_view renderUsageText() {
    return kRenderUsage;
}

// Options and paths may be mixed, and a repeated option keeps its last value. Help returns at
// once, so nothing after it is checked, though a bad option before it still throws.
RenderOptions parseRenderOptions(const Args& args) {
    RenderOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--out-dir") {
            o.outDir = valueAfter(args, i);
        } else if (a == "--scale") {
            // A missing value and text that is no number both end as nullopt and share one
            // message.
            std::optional<double> v = i + 1 < args.size() ? parseDecimal(args[++i]) : std::nullopt;
            // Written as !(v > 0) rather than v <= 0 so that a NaN would be refused too, since
            // every comparison with it is false.
            if (!v || !(*v > 0) || *v > kMaxScale) throw CLIError("invalid value for --scale");
            o.scale = *v;
        } else if (a == "-f" || a == "--format") {
            const std::string& name = valueAfter(args, i);
            std::optional<OutputFormat> f = outputFormatNamed(name);
            if (!f) throw CLIError("unknown format '" + name + "' (supported: " + supportedFormats() + ")");
            o.format = *f;
        } else if (a == "--quality") {
            std::optional<double> v = i + 1 < args.size() ? parseDecimal(args[++i]) : std::nullopt;
            if (!v || *v < 0 || *v > 1) throw CLIError("invalid value for --quality (expected 0…1)");
            o.quality = *v;
        } else if (a == "--whole-doc") {
            o.wholeDoc = true;
        } else if (a == "--dark") {
            o.colorScheme = ColorScheme::dark;
        } else if (a == "--light") {
            o.colorScheme = ColorScheme::light;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
            return o;
        } else if (!a.empty() && a[0] == '-') {
            throw CLIError("unknown option " + a);
        } else {
            o.docs.push_back(a);
        }
    }
    return o;
}

// The double suffix is cut by hand, 9 characters, because stem() drops only the last extension:
// "plan.tarlo.md" gives "plan", not "plan.tarlo". Another name such as "notes.md" gives "notes".
std::string documentStem(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (endsWith(name, ".tarlo.md")) return name.substr(0, name.size() - 9);
    return std::filesystem::path(name).stem().string();
}

} // namespace RenderCLI

// Counts how often each base name was used, so one object must serve a whole document. With stem
// "plan", a second diagram with slug "flow" becomes "plan-flow-2"; one without a usable title at
// index 3 becomes "plan-3". The extension follows.
std::string RenderNames::next(const std::optional<std::string>& title, size_t index) {
    std::string slug = title ? renderSlug(*title) : std::string();
    if (slug.empty()) slug = std::to_string(index);
    std::string base = stem_ + "-" + slug;
    int n = ++uses_[base];
    if (n > 1) base += "-" + std::to_string(n);
    return base + "." + std::string(fileExtension(format_));
}

} // namespace tarlo

namespace tarlo::RenderCLI {

namespace {

namespace fs = std::filesystem;

// Writes one document's images into folder; the first error stops the document, and images
// already written stay. Drawing runs here in order; encoding, the slow part, runs on worker
// threads a few images ahead, and files are written and reported in diagram order.
void renderFile(const std::string& path, const std::string& folder, const RenderOptions& options, std::ostream& out) {
    TarloDocument document = Tarlo::parseContentsOf(path);
    std::vector<Diagram> diagrams = document.diagrams();
    // Returning before createDirectories keeps a document without diagrams from leaving an empty
    // folder behind.
    if (diagrams.empty()) return;
    TarloTheme theme = TarloTheme::load(path);
    // Made absolute first, because a bare file name has an empty parent path.
    std::string sourceDir = fs::absolute(path).parent_path().string();
    createDirectories(folder);
    RenderNames names(documentStem(path), options.format);

    // An image being encoded, with its place and target file. The future yields the bytes, or
    // nothing and the reason encoding failed.
    struct Pending {
        size_t index;
        std::string file;
        std::future<std::pair<std::optional<QByteArray>, std::string>> bytes;
    };
    // Futures from std::async wait in their destructor, so when an exception leaves this function,
    // it first waits for the encoders still running.
    std::deque<Pending> pending;
    // The HEIC and AVIF encoders spread one image over every core themselves.
    bool threadedEncoder = options.format == OutputFormat::heic || options.format == OutputFormat::avif;
    // hardware_concurrency may return 0, which the clamp lifts to 1; 32 cores give 8, which bounds
    // the images held in memory.
    const size_t inFlight = threadedEncoder ? 2 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // Waits for the oldest image and writes it until at most keep are left. An entry is popped
    // only after its file is written, as p refers into the queue until then.
    auto writeUntil = [&](size_t keep) {
        while (pending.size() > keep) {
            Pending& p = pending.front();
            auto [bytes, reason] = p.bytes.get();
            if (!bytes)
                throw CLIError("could not encode diagram " + std::to_string(p.index) + " as " +
                               std::string(formatName(options.format)) + " (" + reason + ")");
            writeFileAtomically(p.file, std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
            out << "tarlo: rendered " << p.file << '\n' << std::flush;
            pending.pop_front();
        }
    };
    for (size_t i = 0; i < diagrams.size(); ++i) {
        std::string file = (fs::path(folder) / names.next(diagrams[i].title, i)).string();
        QImage image;
        try {
            image = DiagramExport::render(diagrams[i], theme, sourceDir, options.colorScheme, options.scale);
            // A null image is made an exception so that it takes the same path as a failed
            // drawing. Should an earlier image then fail in writeUntil, that error replaces this
            // one.
            if (image.isNull()) throw CLIError("could not render diagram " + std::to_string(i));
        } catch (...) {
            writeUntil(0); // the diagrams before this one are still written
            throw;
        }
        OutputFormat format = options.format;
        double quality = options.quality;
        // The lambda copies what it needs, because the loop's variables may be gone before the
        // worker ends; copying a QImage shares its pixels. The async policy is required, as the
        // default one may put the work off until get().
        pending.push_back({i, file, std::async(std::launch::async, [image, format, quality] {
                               std::string reason;
                               std::optional<QByteArray> bytes = encodeImage(image, format, quality, &reason);
                               return std::make_pair(std::move(bytes), reason);
                           })});
        // With inFlight 4, the fourth image makes this wait until 3 are left. With 1, it waits for
        // each image at once.
        writeUntil(inFlight - 1);
    }
    writeUntil(0);
}

void renderWholeDocument(const std::string&, const std::string& folder, const RenderOptions&, std::ostream&) {
    createDirectories(folder);
    throw CLIError("rendering a whole document is not available in this build");
}

} // namespace

int render(const Args& args, std::ostream& out, std::ostream& err) {
    RenderOptions options = parseRenderOptions(args);
    if (options.help) {
        out << kRenderUsage << '\n' << std::flush;
        return 0;
    }
    if (options.docs.empty()) {
        err << "tarlo: no input files\n\n" << kRenderUsage << '\n' << std::flush;
        return 1;
    }
    std::vector<std::string> docs = collectDocuments(options.docs, err);
    // Runs after the help and no-input exits, and before anything is drawn.
    ensureGuiApplication();
    if (docs.empty()) return fail(err, "no .tarlo.md files found");
    int failed = 0;
    for (const std::string& doc : docs) {
        // Without an output folder each document gets its own: /w/plan.tarlo.md writes to
        // /w/assets. A given folder is shared by all documents.
        fs::path folder =
            options.outDir ? fs::absolute(*options.outDir) : fs::absolute(doc).parent_path() / "assets";
        // The try sits inside the loop so one document's failure doesn't stop the others; a single
        // failure still makes the exit status 1.
        try {
            if (options.wholeDoc)
                renderWholeDocument(doc, folder.lexically_normal().string(), options, out);
            else
                renderFile(doc, folder.lexically_normal().string(), options, out);
        } catch (const std::exception& e) {
            fail(err, fs::path(doc).filename().string() + ": " + e.what());
            ++failed;
        }
    }
    return failed > 0 ? 1 : 0;
}

} // namespace tarlo::RenderCLI
