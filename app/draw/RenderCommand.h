#pragma once
// `tarlo render`: options, output naming and the per-document loop.

#include "app/canvas/CardEnvironment.h"
#include "app/canvas/DocumentRender.h"
#include "app/diagram/ImageLimit.h"
#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "app/theme/ColorScheme.h"
#include "engine/model/TarloDocument.h"

#include <QImage>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarlo {

struct RenderOptions {
    std::vector<std::string> docs;
    std::optional<std::string> outDir;
    double scale = 2;
    bool wholeDoc = false;
    ColorScheme colorScheme = ColorScheme::light;
    OutputFormat format = OutputFormat::png;
    double quality = 0.9;
    std::optional<PaperSize> paper; // a whole document's PDF; the locale's when none
    bool help = false;              // "-h"/"--help" was given: print the usage and stop
};

namespace RenderCLI {

// The render usage text, without its final line feed.
std::string_view renderUsageText();
// Parses the render arguments; throws CLIError with the tool's message for a bad option.
RenderOptions parseRenderOptions(const Args& args);
// The document's stem: its file name less ".tarlo.md" (case-sensitive), else less its last extension.
std::string documentStem(const std::string& path);
// Draws a whole document as the canvas shows it (--whole-doc), with its comments' pins.
using DocumentImage = QImage (*)(const TarloDocument& document, CardEnvironment env, double scale,
                                 const std::string& documentPath, const ImageLimit& limit);
// Draws a whole document as an SVG or a PDF titled title (--whole-doc with a vector format).
using DocumentVector = QByteArray (*)(const TarloDocument& document, CardEnvironment env, double scale,
                                      const std::string& documentPath, OutputFormat format,
                                      const std::string& title, std::optional<PaperSize> paper);
struct WholeDocument {
    DocumentImage image = nullptr;
    DocumentVector vector = nullptr;
};
// `tarlo render` with wholeDocument drawing --whole-doc; without it (the drawing program, which
// links no canvas and so starts faster) --whole-doc is refused.
int renderWith(const Args& args, std::ostream& out, std::ostream& err, WholeDocument wholeDocument);
// renderWith without the canvas.
int renderDiagrams(const Args& args, std::ostream& out, std::ostream& err);
// The canvas of the document TARLO_RENDER_DOC names, light, at scale 2, as a PNG file at
// TARLO_RENDER_OUT.
int hiddenRender(std::ostream& err, DocumentImage draw);

// The --scale to suggest for an image too large at fitting: rounded down to two decimals, or to
// two significant digits below 0.01, so it never reads "0"; no trailing zeros.
std::string suggestedScale(double fitting);

} // namespace RenderCLI

// Output names of the images one run writes into one folder: the stem, a hyphen, the slug (or
// index), with -2, -3 for repeats, a full stop and the extension. No name is given twice, and
// a long slug is cut so that the name fits the file system's 255 bytes.
class RenderNames {
  public:
    explicit RenderNames(OutputFormat format) : format_(format) {}
    std::string next(const std::string& stem, const std::optional<std::string>& title, size_t index);

  private:
    OutputFormat format_;
    std::map<std::string, int> uses_;
    std::set<std::string> taken_;
};

} // namespace tarlo
