// Fuzzes the render command as the drawing program runs it, in every image format: the input is
// a document, followed by two diagrams of the harness's own so that every run draws several,
// rendered in the format its first byte picks. The first of those is drawn large enough for Qt to
// split its image conversions onto its thread pool while the next one is drawn; a run that waits
// for ever is reported by the fuzzer's time-out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "app/draw/RenderCommand.h"
#include "engine/text/Text.h"

using namespace tarlo;

namespace {

constexpr std::string_view kOwnDiagrams = R"(

```mermaid
flowchart TB
  A[Collect the documents] --> B[Parse each one]
  B --> C[Lay out every diagram]
  C --> D[Draw it off screen]
  D --> E[Encode the image]
  E --> F[Write it beside the others]
  A --> G[Read the palette]
  G --> C
  B --> H[Report a bad file]
  H --> I[Count the failures]
  F --> J[Print one line per image]
  I --> J
```

```mermaid
pie title Formats
  "png" : 5
  "heic" : 3
```
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path folder = [] {
        RenderCLI::ensureGuiApplication(); // as the drawing program starts: Qt's pool held to one thread
        auto path =
            std::filesystem::temp_directory_path() / ("tarlo-fuzz-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!isValidUtf8(text)) return 0; // the tool refuses such files before parsing
    const OutputFormat format = allOutputFormats()[size ? data[0] % allOutputFormats().size() : 0];
    const std::filesystem::path doc = folder / "doc.tarlo.md", out = folder / "out";
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << text << kOwnDiagrams;
    std::ostringstream stdoutText, stderrText;
    RenderCLI::renderDiagrams(
        {doc.string(), "-f", std::string(formatName(format)), "--scale", "0.75", "-o", out.string()},
        stdoutText, stderrText);
    std::filesystem::remove_all(out);
    return 0;
}
