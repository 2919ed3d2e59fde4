// The kind views: ten diagrams of each kind drawn at scale 2, split into layout, paint and PNG
// encoding; and a 200-row, 8-column table card painted on a screenful with a warm and a cold
// cell-text cache. Quadrant point labels placed for 2,500 and 10,000 points (target: well under
// a second; minutes before).
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/OutputFormat.h"
#include "app/draw/DrawCommands.h"
#include "app/kinds/QuadrantView.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>

using namespace tarlo;

namespace {

// Times layout, painting and PNG encoding of small diagrams, the painting of a large table, and
// the placing of quadrant labels. The source built here is parsed and laid out once by
// laidKinds(), whose result the paint and PNG benchmarks share, while the layout benchmark parses
// its own copy and lays it out again on every pass. Both table benchmarks draw through
// paintTable() into one reused image, one repainting the same table and the other a newly tagged
// table on each pass. The label benchmark stands apart and hands generated points straight to
// quadrantLabelRects().
std::string kindsDocument() {
    const char* bodies[] = {
        "pie showData\n\"Dogs\" : 386\n\"Cats\" : 85\n\"Rats\" : 15",
        "xychart-beta\nx-axis [jan, feb, mar, apr, may, jun]\ny-axis \"Revenue\" 0 --> 120\nbar [50, 60, 75, "
        "82, 110, "
        "90]\nline [40, 55, 70, 90, 100, 95]",
        "quadrantChart\nx-axis Low --> High\ny-axis Low --> High\nquadrant-1 Expand\nquadrant-2 Promote\n"
        "quadrant-3 Re-evaluate\nquadrant-4 Improve\nA: [0.3, 0.6]\nB: [0.45, 0.23]\nC: [0.57, 0.69]",
        "gitGraph\ncommit\ncommit tag: \"v1\"\nbranch dev\ncheckout dev\ncommit\ncommit\ncheckout "
        "main\nmerge dev\n"
        "commit",
        "gantt\ndateFormat YYYY-MM-DD\nsection A\nOne :done, a, 2024-01-01, 5d\nTwo :active, b, after a, 4d\n"
        "section B\nThree :crit, c, after b, 6d\nFour :d, after c, 3d\nShip :milestone, m, after d, 0d",
        "timeline\nsection Early\n2002 : LinkedIn\n2004 : Facebook : Google\nsection Later\n2005 : YouTube\n"
        "2006 : Twitter",
        "journey\nsection Work\nMake tea: 5: Me\nGo upstairs: 3: Me, Cat\nDo work: 1: Me, Cat\nsection Home\n"
        "Go home: 5: Me",
        "treemap-beta\n\"Eng\"\n  \"Salaries\": 700\n  \"Tools\": 120\n\"Marketing\"\n  \"Ads\": 300\n"
        "  \"Events\": 90\n\"Reserve\": 150",
    };
    std::string doc = "# Kinds\n\n";
    // Each of the ten rounds writes all eight bodies in turn, which gives eighty fenced blocks
    // with the kinds interleaved.
    for (int i = 0; i < 10; ++i)
        for (const char* b : bodies) doc += std::string("```mermaid\n") + b + "\n```\n\n";
    // Tables are plain Markdown outside any fence. The blank line after each one keeps the ten
    // apart; without it the next header would be read as another row of the same table.
    for (int i = 0; i < 10; ++i)
        doc += "| Task | Owner | Done | Cost |\n|---|:---:|---|---:|\n| **Parse** it | Ana | [x] yes | "
               "$1,200 |\n"
               "| Lay out | Ben | [ ] | 950 |\n\n";
    return doc;
}

// laid[i] is the layout of diagrams[i]. The benchmarks index both with one counter, so the two
// vectors must keep the same order and length.
struct Laid {
    std::vector<Diagram> diagrams;
    std::vector<LaidOutDiagram> laid;
};

const Laid& laidKinds() {
    // Built on the first call and kept until the program ends, so whichever benchmark asks first
    // pays for it, ahead of its timed loop.
    static const Laid all = [] {
        Laid l;
        l.diagrams = Tarlo::parse(kindsDocument()).diagrams();
        for (const Diagram& d : l.diagrams)
            l.laid.push_back(DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer()));
        return l;
    }();
    return all;
}

void BM_KindsLayout(benchmark::State& state) {
    // Parsed before the loop, so that only layout is timed.
    std::vector<Diagram> diagrams = Tarlo::parse(kindsDocument()).diagrams();
    for (auto _ : state)
        for (const Diagram& d : diagrams)
            benchmark::DoNotOptimize(DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer()));
}
BENCHMARK(BM_KindsLayout)->Unit(benchmark::kMillisecond);

void BM_KindsPaint(benchmark::State& state) {
    // Qt needs a GUI application object before text can be painted, so this comes first.
    RenderCLI::ensureGuiApplication();
    const Laid& l = laidKinds();
    TarloTheme theme;
    for (auto _ : state)
        for (size_t i = 0; i < l.diagrams.size(); ++i)
            benchmark::DoNotOptimize(
                DiagramExport::render(l.diagrams[i], theme, "", ColorScheme::light, 2, l.laid[i]));
}
BENCHMARK(BM_KindsPaint)->Unit(benchmark::kMillisecond);

void BM_KindsEncodePNG(benchmark::State& state) {
    RenderCLI::ensureGuiApplication();
    const Laid& l = laidKinds();
    // Painted up front, so that the loop times encodeImage() alone.
    std::vector<QImage> images;
    for (size_t i = 0; i < l.diagrams.size(); ++i)
        images.push_back(
            DiagramExport::render(l.diagrams[i], TarloTheme(), "", ColorScheme::light, 2, l.laid[i]));
    for (auto _ : state)
        for (const QImage& image : images)
            benchmark::DoNotOptimize(encodeImage(image, OutputFormat::png, 0.9));
}
BENCHMARK(BM_KindsEncodePNG)->Unit(benchmark::kMillisecond);

// A 200 x 8 table whose cell texts carry the given tag, so a new tag means a cold cache.
Diagram bigTable(int tag) {
    std::string doc =
        "| Name | Owner | State | Cost | Due | Task | Notes | Id |\n|---|---|:---:|---:|---|---|---|---:|\n";
    // With tag 3 and r = 17 the name is "Item 3-17", the cost is $221 (17 * 13) and the box is
    // ticked because r is odd. Name, Owner, Task and Notes carry the tag; State, Cost, Due and Id
    // read the same under every tag.
    for (int r = 0; r < 200; ++r) {
        std::string t = std::to_string(tag) + "-" + std::to_string(r);
        doc += "| **Item** " + t + " | Owner " + t + " | *open* | $" + std::to_string(r * 13) +
               " | 2024-01-" + std::to_string(r % 28 + 10) + " | [" + (r % 2 ? "x" : " ") + "] step " + t +
               " | a `note` " + t + " | " + std::to_string(r) + " |\n";
    }
    return Tarlo::parse(doc).diagrams().front();
}

// The card painted on a screenful (800 x 600 points at scale 2), as a document view shows it.
void paintTable(const LaidOutDiagram& laid, const TarloTheme& theme) {
    // Created on the first call and reused, which keeps its allocation out of later paints.
    // Nothing in this function clears it, so each table is drawn over the one before.
    static QImage image = [] {
        QImage i(1600, 1200, QImage::Format_RGB32);
        prepareDiagramImage(i);
        return i;
    }();
    QPainter p(&image);
    p.scale(2, 2);
    drawDiagram(p, laid, theme, Appearance::of(ColorScheme::light));
}

void BM_TableCardWarm(benchmark::State& state) {
    RenderCLI::ensureGuiApplication();
    LaidOutDiagram laid = DiagramLayout::layout(bigTable(0), LayoutConfig{}, CachingTextMeasurer());
    TarloTheme theme;
    // This untimed paint creates the shared image and draws every visible cell once, so the first
    // timed pass does not carry those costs.
    paintTable(laid, theme);
    for (auto _ : state) paintTable(laid, theme);
}
BENCHMARK(BM_TableCardWarm)->Unit(benchmark::kMillisecond);

void BM_TableCardCold(benchmark::State& state) {
    RenderCLI::ensureGuiApplication();
    TarloTheme theme;
    // Starts above the 0 that BM_TableCardWarm uses and rises with each iteration, so no tag
    // repeats within one call of this function.
    int tag = 1;
    for (auto _ : state) {
        // Parsing and layout are kept off the clock, leaving the paint as the timed part.
        state.PauseTiming();
        LaidOutDiagram laid = DiagramLayout::layout(bigTable(tag++), LayoutConfig{}, CachingTextMeasurer());
        state.ResumeTiming();
        paintTable(laid, theme);
    }
}
BENCHMARK(BM_TableCardCold)->Unit(benchmark::kMillisecond);

} // namespace

void BM_QuadrantLabels(benchmark::State& state) {
    std::vector<QPointF> dots;
    std::vector<double> widths;
    // A fixed seed gives the same sequence of draws in every run, so times can be compared.
    uint32_t seed = 7;
    // The multiplication wraps at 32 bits, then bits 8 to 23 are scaled to 0 through 1 inclusive.
    // From seed 7 the state becomes 3429651764, the bits give 27733, and the result is about 0.42.
    auto next = [&] { return double((seed = seed * 1103515245 + 12345) >> 8 & 0xFFFF) / 65535.0; };
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Dots fall within 80 to 460 across and 18 to 398 down whatever their number, so more
        // points also means denser crowding.
        dots.emplace_back(80 + 380 * next(), 18 + 380 * next());
        widths.push_back(30 + 60 * next());
    }
    for (auto _ : state) benchmark::DoNotOptimize(quadrantLabelRects(dots, widths, {}, 478));
}
// The second size is four times the first: a time about four times as long points to linear
// growth, sixteen times to quadratic.
BENCHMARK(BM_QuadrantLabels)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
