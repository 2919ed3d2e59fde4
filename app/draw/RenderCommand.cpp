#include "app/draw/RenderCommand.h"

#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramFileNames.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/ImageMemory.h"
#include "app/draw/EncodeQueue.h"
#include "app/theme/TarloTheme.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/layout/measure/FontChoices.h"
#include "engine/model/LayoutKey.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <utility>

namespace tarlo {

namespace RenderCLI {

namespace {

constexpr std::string_view kRenderUsage = R"(usage: tarlo render <file.tarlo.md | dir> [...] [options]

options:
  -o, --out-dir <dir>   output directory (default: <file's dir>/assets)
  -f, --format <fmt>    png | jpeg | tiff | heic | avif | svg | pdf (default: png)
  --quality <0…1>       compression quality for lossy formats (default: 0.9)
  --scale <n>           pixel scale factor; for svg and pdf the drawing's size (default: 2)
  --whole-doc           one image of the whole file instead of one per diagram
                        (pdf: the file's text and diagrams on pages, in reading order)
  --page-size <size>    a4 | letter: the pages of a whole-document pdf
                        (default: the locale's)
  --dark                render in dark mode (default: light)
  --light               render in light mode (the default)
  -h, --help            show this help

By default each diagram in a file is written to <out-dir>/<file>-<slug>.<format>: the slug is
made from the diagram's title, else from the nearest heading above it, else it is the diagram's
index; a slug used again gets -2, -3.)";

// Larger scales only make images no screen needs, and can exhaust memory.
constexpr double kMaxRenderScale = 16;
// Pixel memory of the images drawn and waiting for their encoders at once.
constexpr qsizetype kEncodeBudgetBytes = qsizetype{512} << 20;
constexpr size_t kMaxFileName = 255;
// Images staged before one sync makes them durable: few syncs, and a run stopped midway leaves
// little behind unrenamed.
constexpr size_t kBatchFiles = 256;
constexpr size_t kBatchBytes = size_t{64} << 20;
// Diagrams remembered with their images, to draw a repeated one only once.
constexpr size_t kRecentDiagrams = 4;
// Room for "-" and a repeat number in a file name.
constexpr size_t kRepeatRoom = 11;

// Plain decimal notation only: strtod would also take hexadecimal ("0x10") and "inf".
std::optional<double> parseScale(std::string_view text) {
    if (text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
    return parseDecimal(text);
}

// The longest run of whole characters of slug that fits in room bytes, without a trailing hyphen.
std::string fitted(const std::string& slug, size_t room) {
    if (slug.size() <= room) return slug;
    std::string out;
    for (std::string_view character : graphemes(slug)) {
        if (out.size() + character.size() > room) break;
        out += character;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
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

RenderOptions parseRenderOptions(const Args& args) {
    RenderOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--out-dir") {
            o.outDir = optionValue(args, i, true);
        } else if (a == "--scale") {
            std::optional<double> v = i + 1 < args.size() ? parseScale(args[++i]) : std::nullopt;
            if (!v || !(*v > 0) || *v > kMaxRenderScale) throw CLIError("invalid value for --scale");
            o.scale = *v;
        } else if (a == "-f" || a == "--format") {
            const std::string& name = optionValue(args, i);
            std::optional<OutputFormat> f = outputFormatNamed(name);
            if (!f) throw CLIError("unknown format '" + name + "' (supported: " + supportedFormats() + ")");
            o.format = *f;
        } else if (a == "--quality") {
            std::optional<double> v = i + 1 < args.size() ? parseDecimal(args[++i]) : std::nullopt;
            if (!v || *v < 0 || *v > 1) throw CLIError("invalid value for --quality (expected 0…1)");
            o.quality = *v;
        } else if (a == "--page-size") {
            const std::string& name = optionValue(args, i);
            if (name == "a4")
                o.paper = PaperSize::a4;
            else if (name == "letter")
                o.paper = PaperSize::letter;
            else
                throw CLIError("unknown page size '" + name + "' (supported: a4, letter)");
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

std::string documentStem(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (endsWith(name, ".tarlo.md")) return name.substr(0, name.size() - 9);
    return std::filesystem::path(name).stem().string();
}

} // namespace RenderCLI

std::string RenderNames::next(const std::string& stem, const std::optional<std::string>& title,
                              size_t index) {
    std::string extension = "." + std::string(fileExtension(format_));
    size_t fixed = stem.size() + 1 + RenderCLI::kRepeatRoom + extension.size();
    size_t room = RenderCLI::kMaxFileName - std::min(RenderCLI::kMaxFileName, fixed);
    std::string slug = title ? RenderCLI::fitted(renderSlug(*title), room) : std::string();
    if (slug.empty()) slug = std::to_string(index);
    std::string base = stem + "-" + slug;
    // A name taken by an earlier image ("Overview" twice, then "overview 2") moves on to the next
    // number; the count per base keeps the search short.
    for (int& n = uses_[base];;) {
        std::string name = ++n == 1 ? base + extension : base + "-" + std::to_string(n) + extension;
        if (taken_.insert(name).second) return name;
    }
}

} // namespace tarlo

namespace tarlo::RenderCLI {

std::string suggestedScale(double fitting) {
    int places = std::max(2, 1 - static_cast<int>(std::floor(std::log10(fitting))));
    double step = std::pow(10.0, -places);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, std::floor(fitting / step) * step);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

namespace {

namespace fs = std::filesystem;

// The smallest scale an image too large is written at rather than refused.
constexpr double kSmallestFallbackScale = 0.25;

// Draws at the asked scale; an image too large for it is drawn at the largest scale that fits,
// down to kSmallestFallbackScale, and note is told which scale was used.
template <typename Draw>
auto drawFitting(double scale, Draw draw, const std::function<void(const std::string&)>& note) {
    try {
        return draw(scale);
    } catch (const ExportError& e) {
        if (!(e.fittingScale > 0)) throw;
        // Two places, as suggestedScale writes scales from 0.1 up.
        const double smaller = std::floor(e.fittingScale * 100) / 100;
        const std::string fitting = suggestedScale(e.fittingScale);
        if (!(smaller >= kSmallestFallbackScale) || !(smaller < scale)) throw;
        auto image = draw(smaller);
        note(std::string(e.what()) + "; written at scale " + fitting);
        return image;
    }
}

// The message of a diagram that could not be drawn; a render too large says how to get one.
std::string drawingFailure(const std::exception& e) {
    std::string message = e.what();
    auto* tooLarge = dynamic_cast<const ExportError*>(&e);
    if (!tooLarge || !(tooLarge->fittingScale > 0)) return message;
    return message + "; use --scale " + suggestedScale(tooLarge->fittingScale);
}

// Qt splits a large fill or image conversion into pieces on its global thread pool and waits for
// them, unless it runs on one of that pool's own threads, where it does the work in place. A
// diagram is drawn there (the drawing program holds the pool to one thread), so its fills are not
// handed to another thread and back. The job never waits for anything: the encoders, whose
// conversions Qt also splits onto the pool, are waited for by the caller alone, so the pool is
// always free to finish their pieces and no wait on it can close a circle.
template <typename Work> auto onDrawingThread(Work work) -> decltype(work()) {
    std::promise<decltype(work())> result;
    auto done = result.get_future();
    QThreadPool::globalInstance()->start([&] {
        try {
            result.set_value(work());
        } catch (...) {
            result.set_exception(std::current_exception());
        }
    });
    return done.get();
}

// HEIC of a very large image takes seconds on one or two cores (about 40 ms a million pixels on
// one), where PNG takes a fraction of one: the wait is said before it starts, so that a long run
// shows what it is doing.
constexpr double kSlowEncodePixels = 20'000'000;

void sayEncoding(std::ostream& err, const std::string& what, const QImage& image, OutputFormat format) {
    if (format != OutputFormat::heic && format != OutputFormat::avif) return;
    if (double(image.width()) * image.height() < kSlowEncodePixels) return;
    err << "tarlo: " << escapeControls(what) << ": encoding " << image.width() << " x " << image.height()
        << " pixels as " << formatName(format) << "; this takes a few seconds\n"
        << std::flush;
}

// Writes one document's images into folder and returns how many failed; a diagram that fails is
// reported on err and the others are still written. Drawing runs here in order; encoding, the
// slow part, runs on worker threads a few images ahead, bounded by cores and by pixel memory,
// and files are written and reported in diagram order.
int renderFile(const std::string& path, const std::string& folder, const RenderOptions& options,
               RenderNames& names, std::ostream& out, std::ostream& err) {
    const std::string text = readDocumentFile(path);
    TarloDocument document = Tarlo::parse(text);
    std::vector<Diagram> diagrams = document.diagrams();
    if (diagrams.empty()) return 0;
    // The lines the images leave out, worded as lint words them: a warning, not a failure.
    {
        std::string absolute = fs::absolute(path).lexically_normal().string(), lines;
        for (const LintDiagnostic& d : Tarlo::lint(text, absolute))
            if (d.rule == "unread-line" || d.rule == "not-drawn") lines += findingLine(absolute, d);
        err << lines << std::flush;
    }
    const std::vector<std::optional<std::string>> nameSources = diagramNameSources(document);
    TarloTheme theme = TarloTheme::load(path);
    std::string sourceDir = fs::absolute(path).parent_path().string();
    createDirectories(folder);
    std::string stem = documentStem(path), name = fs::path(path).filename().string();
    int failed = 0;
    auto report = [&](size_t index, const std::string& message) {
        fail(err, escapeControls(name + ": diagram " + std::to_string(index) + ": " + message));
        ++failed;
    };

    // The HEIC and AVIF encoders spread one image over every core themselves. A PNG encodes in
    // about the time its diagram takes to draw: a few encoders keep up with the drawing, and more
    // would only hold more images.
    bool threadedEncoder = options.format == OutputFormat::heic || options.format == OutputFormat::avif;
    const size_t inFlight = threadedEncoder ? 2
                                            : std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                                                 options.format == OutputFormat::png ? 4 : 8);
    // Images are written in batches that cost one sync each, not one per image.
    AtomicFileBatch batch;
    std::vector<std::pair<size_t, std::string>> staged;
    auto commit = [&] {
        std::vector<std::string> errors = batch.commit();
        for (size_t k = 0; k < staged.size(); ++k) {
            if (errors[k].empty())
                out << "tarlo: rendered " << escapeControls(staged[k].second) << '\n';
            else
                report(staged[k].first, errors[k]);
        }
        out << std::flush;
        staged.clear();
    };
    auto write = [&](size_t index, const std::string& file, const EncodedImage& encoded) {
        if (!encoded.bytes)
            return report(index, "could not encode as " + std::string(formatName(options.format)) + " (" +
                                     encoded.reason + ")");
        try {
            batch.add(file, std::string_view(encoded.bytes->constData(),
                                             static_cast<size_t>(encoded.bytes->size())));
        } catch (const FileError& e) {
            return report(index, e.what());
        }
        staged.emplace_back(index, file);
        if (batch.size() >= kBatchFiles || batch.bytes() >= kBatchBytes) commit();
    };
    auto encode = [format = options.format, quality = options.quality](const QImage& image) {
        EncodedImage encoded;
        encoded.bytes = encodeImage(image, format, quality, &encoded.reason);
        return encoded;
    };
    EncodeQueue queue(inFlight, kEncodeBudgetBytes, encode, write);
    // A diagram drawn again (a run of empty fences, one sketch pasted twice) reuses its image.
    struct Drawn {
        Diagram diagram;
        std::string failure;
        EncodedResult bytes;
    };
    std::deque<Drawn> recent;
    for (size_t i = 0; i < diagrams.size(); ++i) {
        std::string file = (fs::path(folder) / names.next(stem, nameSources[i], i)).string();
        const std::string title = nameSources[i].value_or(stem);
        Diagram key = layoutKey(std::move(diagrams[i]));
        auto seen =
            std::find_if(recent.begin(), recent.end(), [&](const Drawn& d) { return d.diagram == key; });
        if (seen != recent.end()) {
            if (!seen->failure.empty()) {
                report(i, seen->failure);
                continue;
            }
            queue.addResult(i, file, seen->bytes);
            continue;
        }
        if (recent.size() == kRecentDiagrams) recent.pop_front();
        Drawn& drawn = recent.emplace_back(Drawn{std::move(key), {}, {}});
        auto note = [&](const std::string& message) {
            err << "tarlo: " << escapeControls(name + ": diagram " + std::to_string(i) + ": " + message)
                << '\n'
                << std::flush;
        };
        if (isVector(options.format)) {
            std::promise<EncodedImage> encoded;
            try {
                auto drawAt = [&](double scale) {
                    return DiagramExport::renderVector(drawn.diagram, theme, options.colorScheme, scale,
                                                       options.format, title);
                };
                encoded.set_value({drawFitting(options.scale, drawAt, note), {}});
            } catch (const std::exception& e) {
                drawn.failure = drawingFailure(e);
                report(i, drawn.failure);
                continue;
            }
            drawn.bytes = encoded.get_future().share();
            queue.addResult(i, file, drawn.bytes);
            continue;
        }
        QImage image;
        try {
            image = drawFitting(
                options.scale,
                [&](double scale) {
                    return onDrawingThread([&] {
                        return DiagramExport::render(drawn.diagram, theme, sourceDir, options.colorScheme,
                                                     scale, std::nullopt, imageLimit(options.format));
                    });
                },
                note);
        } catch (const std::exception& e) {
            drawn.failure = drawingFailure(e);
            report(i, drawn.failure);
            continue;
        }
        if (image.isNull()) {
            recent.pop_back(); // the message names this index only
            report(i, "could not render diagram " + std::to_string(i));
            continue;
        }
        sayEncoding(err, name + ": diagram " + std::to_string(i), image, options.format);
        // Nothing is left to draw beside the last encode: it runs here, with no thread to start.
        drawn.bytes = queue.add(i, file, std::move(image), i + 1 == diagrams.size());
    }
    queue.finish();
    commit();
    return failed;
}

// The default folder sits in the document's own folder, which a cloned repository controls: a
// link there leading out of that folder would let it choose where images land.
void checkDefaultRenderFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(folder, ec))) return;
    if (leadsOutOfItsFolder(folder) || !fs::exists(folder, ec))
        throw CLIError(folder +
                       " is a symbolic link leading out of the document's folder; choose a folder with -o");
}

// Folders reached by different paths (a link, "..") are one folder: their images share one name
// table, so none replaces another.
std::string folderIdentity(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(folder, ec);
    return (ec ? folder.lexically_normal() : real).string();
}

// Removes the temporaries that a run killed midway left in folder for images of the documents
// named by stems (the stem, then "-" and a slug or nothing, and a format's extension).
void removeStaleImageTemporaries(const std::string& folder, const std::set<std::string>& stems) {
    removeStaleTemporaries(folder, [&](std::string_view name) {
        for (OutputFormat format : allOutputFormats()) {
            std::string extension = "." + std::string(fileExtension(format));
            if (!name.ends_with(extension)) continue;
            std::string_view base = name.substr(0, name.size() - extension.size());
            if (stems.contains(std::string(base))) return true;
            for (size_t dash = base.find('-'); dash != std::string_view::npos;
                 dash = base.find('-', dash + 1))
                if (stems.contains(std::string(base.substr(0, dash)))) return true;
        }
        return false;
    });
}

// The whole document as the canvas shows it, encoded; as a vector file when vector is given.
QByteArray wholeDocumentBytes(const std::string& path, const RenderOptions& options, DocumentImage draw,
                              std::ostream* err = nullptr, DocumentVector drawVector = nullptr) {
    CardEnvironment env;
    env.theme = TarloTheme::load(path);
    env.scheme = options.colorScheme;
    env.sourceDir = fs::absolute(path).parent_path().string();
    std::vector<std::string> leftOut; // what the last drawing left out
    env.leftOut = &leftOut;
    auto sayLeftOut = [&] {
        if (err)
            for (const std::string& line : leftOut)
                *err << "tarlo: " << escapeControls(fs::path(path).filename().string() + ": " + line) << '\n'
                     << std::flush;
    };
    const TarloDocument document = Tarlo::parse(readDocumentFile(path));
    auto note = [&](const std::string& message) {
        *err << "tarlo: " << escapeControls(fs::path(path).filename().string() + ": " + message) << '\n'
             << std::flush;
    };
    if (isVector(options.format)) {
        if (!drawVector)
            throw CLIError(std::string(formatName(options.format)) + " is not drawn by this program");
        auto drawAt = [&](double scale) {
            return drawVector(document, env, scale, path, options.format,
                              document.title().value_or(documentStem(path)), options.paper);
        };
        QByteArray bytes = err ? drawFitting(options.scale, drawAt, note) : drawAt(options.scale);
        sayLeftOut();
        return bytes;
    }
    auto drawAt = [&](double scale) { return draw(document, env, scale, path, imageLimit(options.format)); };
    QImage image = err ? drawFitting(options.scale, drawAt, note) : drawAt(options.scale);
    sayLeftOut();
    if (err) sayEncoding(*err, fs::path(path).filename().string(), image, options.format);
    std::string reason;
    std::optional<QByteArray> bytes = encodeImage(image, options.format, options.quality, &reason);
    if (!bytes)
        throw CLIError("could not encode as " + std::string(formatName(options.format)) + " (" + reason +
                       ")");
    return *bytes;
}

// One image of the whole document as the canvas shows it.
void renderWholeDocument(const std::string& path, const std::string& folder, const RenderOptions& options,
                         std::ostream& out, std::ostream& err, WholeDocument draw) {
    QByteArray bytes = wholeDocumentBytes(path, options, draw.image, &err, draw.vector);
    createDirectories(folder);
    std::string file =
        (fs::path(folder) / (documentStem(path) + "." + std::string(fileExtension(options.format)))).string();
    writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    out << "tarlo: rendered " << escapeControls(file) << '\n' << std::flush;
}

// Reads the fonts through the choices saved by an earlier run when they hold every character the
// documents can draw: their text, the characters their entity codes and Markdown character
// references stand for, and those the drawing adds (ellipses, guillemets, minus and dash signs).
SavedFonts useSavedFontsFor(const std::vector<std::string>& docs) {
    std::string text = "\u2026\u00ab\u00bb\u2212\u2014\u2019";
    try {
        for (const std::string& doc : docs) {
            std::string source = readDocumentFile(doc);
            text += decodeEntityCodes(source);
            text += markdownReferencedCharacters(source);
            text += source;
        }
    } catch (const std::exception&) {
        return SavedFonts::notServed; // the run reports it; the choices need no saving
    }
    return useSavedFonts(text);
}

} // namespace

int renderWith(const Args& args, std::ostream& out, std::ostream& err, WholeDocument wholeDocument) {
    RenderOptions options = parseRenderOptions(args);
    if (options.help) {
        out << kRenderUsage << '\n' << std::flush;
        return 0;
    }
    if (options.docs.empty()) {
        err << "tarlo: no input files\n\n" << kRenderUsage << '\n' << std::flush;
        return 1;
    }
    if (options.wholeDoc && !wholeDocument.image)
        return fail(err, "--whole-doc is drawn by " + std::string(kAppProgramName) + ", not by this program");
    size_t unreadableFolders = 0;
    std::vector<std::string> docs = collectDocuments(options.docs, err, &unreadableFolders);
    // Decided before Qt starts: neither it nor the measurer may have read fonts yet. A program that
    // runs the command with Qt started (a test, a benchmark) keeps the fonts it has.
    const SavedFonts fonts = options.wholeDoc || docs.empty() || QCoreApplication::instance()
                                 ? SavedFonts::notServed
                                 : useSavedFontsFor(docs);
    ensureGuiApplication();
    if (docs.empty() && unreadableFolders == 0) return fail(err, "no .tarlo.md files found");
    int failed = static_cast<int>(std::min<size_t>(unreadableFolders, 1));
    auto outputFolder = [&](const std::string& doc) {
        return options.outDir ? fs::absolute(*options.outDir) : fs::absolute(doc).parent_path() / "assets";
    };
    // The documents each output folder receives images of, by the folder's identity.
    std::map<std::string, std::set<std::string>> stems;
    for (const std::string& doc : docs) stems[folderIdentity(outputFolder(doc))].insert(documentStem(doc));
    std::set<std::string> swept;
    // One name table per output folder for the whole run, so no image replaces another.
    std::map<std::string, RenderNames> names;
    // Image after image reuses the memory of those already written.
    ImageMemoryReuse reuse;
    for (const std::string& doc : docs) {
        fs::path folder = outputFolder(doc);
        std::string folderPath = folder.lexically_normal().string();
        try {
            if (!options.outDir) checkDefaultRenderFolder(folderPath);
            const std::string identity = folderIdentity(folder);
            if (swept.insert(identity).second) removeStaleImageTemporaries(folderPath, stems[identity]);
            if (options.wholeDoc) {
                renderWholeDocument(doc, folderPath, options, out, err, wholeDocument);
            } else {
                RenderNames& folderNames = names.try_emplace(identity, options.format).first->second;
                if (renderFile(doc, folderPath, options, folderNames, out, err) > 0) ++failed;
            }
        } catch (const FileError& e) {
            fail(err, escapeControls(e.what())); // names the document itself
            ++failed;
        } catch (const std::exception& e) {
            fail(err, escapeControls(fs::path(doc).filename().string() + ": " + e.what()));
            ++failed;
        }
    }
    if (fonts == SavedFonts::unavailable && failed == 0) saveFontChoices();
    return failed > 0 ? 1 : 0;
}

int renderDiagrams(const Args& args, std::ostream& out, std::ostream& err) {
    return renderWith(args, out, err, {});
}

int hiddenRender(std::ostream& err, DocumentImage draw) {
    std::string doc = std::getenv("TARLO_RENDER_DOC"), target = std::getenv("TARLO_RENDER_OUT");
    ensureGuiApplication();
    try {
        // Written whole or not at all: an existing image is replaced only by a complete one.
        QByteArray bytes = wholeDocumentBytes(doc, RenderOptions{}, draw);
        removeStaleTemporaries(target);
        writeFileAtomically(target, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const FileError& e) {
        return fail(err, e.what());
    } catch (const std::exception& e) {
        return fail(err, fs::path(doc).filename().string() + ": " + e.what());
    }
    return 0;
}

} // namespace tarlo::RenderCLI
