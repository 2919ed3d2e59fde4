// The render command's phases on a document of 20 flowchart and sequence diagrams, PNG at
// scale 2: parse, layout (font measurer), paint, encode, and the whole command; and the whole
// command over a batch of 311 diagrams of every kind, per diagram; and one large image (a
// sequence of nested blocks at scale 3, 2,493 x 9,294 pixels) encoded and rendered as PNG, HEIC
// and AVIF, whose times are compared with each other.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "app/shell/FullTool.h"
#include "bench/LargeDocument.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

using namespace tarlo;

namespace {

// Times rendering at two depths: single phases called directly, with the results of earlier phases
// prepared before the timed loop, and whole command lines handed to RenderCLI. The phase
// benchmarks and BM_RenderCommand share one generated document, so their times can be set side by
// side. The two large-image benchmarks share a fixture and a table of formats, which the
// benchmark's argument indexes. Whatever paints or runs the command calls ensureApp first, because
// Qt needs a GUI application to draw text.
std::string flowchart(int i) {
    std::string s = "```mermaid\nflowchart TD\n";
    s += "  subgraph S" + std::to_string(i) + "[Stage " + std::to_string(i) + "]\n";
    s += "    A" + std::to_string(i) + "[Collect input] --> B{Valid?}\n  end\n";
    s += "  B -->|yes| C[Transform the records]\n  B -->|no| D[Report the error]\n";
    s += "  C --> E[(Store)]\n  C --> F[[Index]]\n  D --> G([Notify the author])\n";
    // The index is part of node A's id, so this edge has to repeat it to lead back to the first
    // node; a plain A would be a new node.
    s += "  E --> H>Archive]\n  F --> H\n  G -.-> A" + std::to_string(i) + "\n";
    s += "  style C fill:#2D86E0,color:#fff\n```\n\n";
    return s;
}

// Takes no index: the ten sequence diagrams of the document are the same text, while the
// flowcharts differ in their stage number.
std::string sequence() {
    return "```mermaid\nsequenceDiagram\n  participant U as User\n  participant A as App\n  participant S as "
           "Server\n"
           "  U->>A: Open the document\n  A->>S: Fetch\n  alt cached\n    S-->>A: 304\n  else fresh\n"
           "    S-->>A: 200 with body\n  end\n  loop every change\n    A->>S: Save\n  end\n"
           "  Note over A,S: Saves are atomic\n  A-->>U: Rendered\n```\n\n";
}

// Built on the first call and kept for the life of the process; later calls only hand out the
// reference.
const std::string& documentText() {
    static const std::string text = [] {
        std::string s = "# Bench\n\n";
        // Ten rounds of one flowchart and one sequence diagram give the 20 diagrams.
        for (int i = 0; i < 10; ++i) s += flowchart(i) + sequence();
        return s;
    }();
    return text;
}

void ensureApp() {
    RenderCLI::ensureGuiApplication();
}

void BM_Parse(benchmark::State& state) {
    // diagrams() stands inside the timed expression, so its cost counts as part of parsing.
    for (auto _ : state) benchmark::DoNotOptimize(Tarlo::parse(documentText()).diagrams());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    // Parsed ahead of the loop, so that only layout is timed. Each diagram gets a new
    // CachingTextMeasurer, so what one measurer object holds is not reused for the next diagram.
    std::vector<Diagram> diagrams = Tarlo::parse(documentText()).diagrams();
    for (auto _ : state)
        for (const Diagram& d : diagrams)
            benchmark::DoNotOptimize(DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer()));
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& state) {
    ensureApp();
    std::vector<Diagram> diagrams = Tarlo::parse(documentText()).diagrams();
    // Runs parallel to diagrams: laid[i] is the layout of diagrams[i]. Both must keep the same
    // order and length, since the timed loop pairs them by index.
    std::vector<LaidOutDiagram> laid;
    for (const Diagram& d : diagrams)
        laid.push_back(DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer()));
    TarloTheme theme;
    for (auto _ : state)
        for (size_t i = 0; i < diagrams.size(); ++i)
            benchmark::DoNotOptimize(
                DiagramExport::render(diagrams[i], theme, "", ColorScheme::light, 2, laid[i]));
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

void BM_EncodePNG(benchmark::State& state) {
    ensureApp();
    std::vector<Diagram> diagrams = Tarlo::parse(documentText()).diagrams();
    // All images are drawn before the loop and held together, which leaves only the encoder in the
    // timed part.
    std::vector<QImage> images;
    for (const Diagram& d : diagrams)
        images.push_back(DiagramExport::render(d, TarloTheme(), "", ColorScheme::light, 2));
    for (auto _ : state)
        for (const QImage& image : images)
            benchmark::DoNotOptimize(encodeImage(image, OutputFormat::png, 0.9));
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);

void BM_RenderCommand(benchmark::State& state) {
    ensureApp();
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "tarlo-bench-render";
    fs::create_directories(root);
    std::string doc = (root / "bench.tarlo.md").string();
    writeFileAtomically(doc, documentText());
    for (auto _ : state) {
        // New streams for each iteration catch the command's messages, so they neither reach the
        // terminal nor pile up. Every iteration writes to the same output folder.
        std::ostringstream out, err;
        RenderCLI::runIfRequested({"tarlo", "render", doc, "-o", (root / "out").string()}, out, err);
    }
    // The source document and the output folder both lie under root, so this one call removes
    // them.
    fs::remove_all(root);
}
BENCHMARK(BM_RenderCommand)->Unit(benchmark::kMillisecond);

// Drawing, encoding and writing one after another share the process: the memory of images
// already written, the encoders' threads, the file batches.
void BM_RenderBatch(benchmark::State& state) {
    ensureApp();
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "tarlo-bench-batch";
    fs::create_directories(root);
    std::string doc = (root / "batch.tarlo.md").string();
    writeFileAtomically(doc, renderBatchDocument());
    // Summed by hand because the per-diagram counter needs the total wall time as a number inside
    // the function.
    double wallMs = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        auto start = std::chrono::steady_clock::now();
        RenderCLI::runIfRequested({"tarlo", "render", doc, "-o", (root / "out").string()}, out, err);
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // 311 is the number of diagrams in the batch document and must follow any change to
    // renderBatchDocument. With 3 iterations taking 9,330 ms together, the counter is 9,330 / 933
    // = 10 ms.
    state.counters["per_diagram_ms"] = wallMs / (311.0 * static_cast<double>(state.iterations()));
    fs::remove_all(root);
}
BENCHMARK(BM_RenderBatch)->Iterations(3)->Unit(benchmark::kMillisecond);

// The large image's diagram: about 1.3 KB of nested loop, alt, par, opt, critical, break and rect
// blocks.
std::string nestedBlocksPath() {
    return std::string(TARLO_SOURCE_DIR) + "/bench/fixtures/nested-blocks.tarlo.md";
}

// BM_RenderLargeImage passes the same scale as the text "3" on its command line; change both
// together, or the two large-image benchmarks no longer work on the same picture.
constexpr double kLargeScale = 3;
// The position is the benchmark's argument: 0 is PNG, 1 HEIC, 2 AVIF. Both DenseRange(0, 2)
// registrations depend on this length, so a format added here is measured only once they are
// widened.
constexpr OutputFormat kLargeFormats[] = {OutputFormat::png, OutputFormat::heic, OutputFormat::avif};

void BM_EncodeLargeImage(benchmark::State& state) {
    ensureApp();
    const OutputFormat format = kLargeFormats[state.range(0)];
    std::vector<Diagram> diagrams = Tarlo::parse(readFile(nestedBlocksPath())).diagrams();
    // Also guards the front() below, which needs a diagram to be there. Returning before the loop
    // is allowed once SkipWithError has been called.
    if (diagrams.size() != 1) return state.SkipWithError("the fixture holds not one diagram");
    const QImage image =
        DiagramExport::render(diagrams.front(), TarloTheme(), "", ColorScheme::light, kLargeScale);
    // The label shows the size really drawn, so a change in layout that alters the amount of work
    // can be seen beside the time.
    state.SetLabel(std::string(formatName(format)) + " " + std::to_string(image.width()) + " x " +
                   std::to_string(image.height()));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string reason;
        // An empty result means the encoding failed; the text in reason then becomes the
        // benchmark's error.
        std::optional<QByteArray> encoded = encodeImage(image, format, 0.9, &reason);
        if (!encoded) return state.SkipWithError(reason.c_str());
        bytes = static_cast<size_t>(encoded->size());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// Wall time is reported because encoders may work on threads of their own, whose work the calling
// thread's CPU time would leave out.
BENCHMARK(BM_EncodeLargeImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole command, as a user runs it: parse, draw, encode, write.
void BM_RenderLargeImage(benchmark::State& state) {
    ensureApp();
    namespace fs = std::filesystem;
    const OutputFormat format = kLargeFormats[state.range(0)];
    state.SetLabel(std::string(formatName(format)));
    // The format's name is part of the folder, so the three variants do not write into each
    // other's output.
    fs::path root = fs::temp_directory_path() / ("tarlo-bench-large-" + std::string(formatName(format)));
    for (auto _ : state) {
        std::ostringstream out, err;
        // The status is optional, and the check below reads an empty one as 1: a command line that
        // was not taken up counts as a failure, not as a very fast run.
        std::optional<int> status =
            RenderCLI::runIfRequested({"tarlo", "render", nestedBlocksPath(), "-o", root.string(), "--scale",
                                       "3", "--format", std::string(formatName(format))},
                                      out, err);
        // A large HEIC or AVIF says on err that it is encoding; only a failure stops the run.
        if (status.value_or(1) != 0) return state.SkipWithError(err.str().c_str());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_RenderLargeImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
