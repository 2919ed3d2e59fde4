// Fuzzes a whole document as the render command takes it: parse, lay out and draw every
// diagram off screen, at a small scale so that each run stays quick; the input is also drawn
// with other line endings and with directive numbers past every range.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "HostileVariants.h"
#include "app/diagram/DiagramExport.h"
#include "app/draw/DrawCommands.h"
#include "engine/Tarlo.h"
#include "engine/model/DiagramLimits.h"
#include "engine/text/Text.h"

using namespace tarlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        RenderCLI::ensureGuiApplication();
        return true;
    }();
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!isValidUtf8(text)) return 0; // the tool refuses such files before parsing
    static const TarloTheme theme;
    uint64_t seed = size ? data[size - 1] * 131ULL + data[0] : 0;
    std::string varied = fuzz::withDirectiveNumbers(fuzz::withLineEndings(text, unsigned(seed)), seed);
    for (std::string_view source : {text, std::string_view(varied)}) {
        for (const Diagram& diagram : Tarlo::parse(source).diagrams()) {
            for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                try {
                    QImage image = DiagramExport::render(diagram, theme, ".", scheme, 0.25);
                    (void)image;
                } catch (const ExportError&) {
                    // Too large, too small or not drawable: refused with a message, which is fine.
                }
            }
        }
    }
    return 0;
}
