// `tarlo export-html` of a GitHub-style README of about 1 MB: 200 fenced code blocks in several
// languages, 50 pictures of its repository (embedded into the page), relative links, headings
// with anchors, footnotes and alerts. The figure to hold: no more than twice the time of a page
// that embeds nothing.

#include <benchmark/benchmark.h>

#include "engine/export/PageReferences.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace tarlo;
namespace fs = std::filesystem;

constexpr int kCodeBlocks = 200, kPictures = 50;

// The README and its repository, made once in a temporary folder.
struct Readme {
    fs::path folder;
    std::string text;

    Readme() {
        folder = fs::temp_directory_path() / "tarlo-bench-readme";
        fs::remove_all(folder);
        fs::create_directories(folder / ".git");
        fs::create_directories(folder / "img");
        // Pictures of a few kilobytes each, as screenshots and badges run.
        std::string png("\x89PNG\r\n\x1a\n", 8);
        png += std::string(6000, '\x42');
        for (int i = 0; i < kPictures; ++i)
            std::ofstream(folder / "img" / ("shot-" + std::to_string(i) + ".png"), std::ios::binary) << png;
        static constexpr const char* kLanguages[] = {"cpp", "python", "javascript", "bash", "json", "go"};
        text = "# Project\n\n## Contents\n\n";
        for (int s = 0; s < kCodeBlocks; ++s)
            text += "- [Section " + std::to_string(s) + "](#section-" + std::to_string(s) + ")\n";
        text += "\n> [!NOTE]\n> Read the [guide](docs/guide.md) first.[^1]\n\n";
        int picture = 0;
        for (int s = 0; text.size() < (size_t{1} << 20) || s < kCodeBlocks; ++s) {
            text += "## Section " + std::to_string(s) + "\n\nSee [the design](docs/design.md#part-" +
                    std::to_string(s) + ") and [the site](https://example.com/" + std::to_string(s) + "). ";
            for (int p = 0; p < 12; ++p)
                text += "This paragraph explains what the code below does, with **bold**, `code` and "
                        "*emphasis*. ";
            text += "\n\n";
            if (s < kCodeBlocks) {
                text += std::string("```") + kLanguages[s % 6] + "\n";
                for (int l = 0; l < 40; ++l)
                    text += "value_" + std::to_string(l) + " = compute(\"text\", " + std::to_string(l) +
                            ") // note\n";
                text += "```\n\n";
            }
            if (picture < kPictures && s % 4 == 0) {
                std::string n = std::to_string(picture++);
                text += "![Screenshot " + n + "](img/shot-" + n + ".png)\n\n";
            }
        }
        text += "[^1]: The footnote.\n";
    }
    ~Readme() { fs::remove_all(folder); }
};

const Readme& readme() {
    static Readme made;
    return made;
}

TarloExportDocument exported(const std::string& text) {
    CachingTextMeasurer measurer(std::make_shared<FontTextMeasurer>());
    return TarloExportDocument::make(text, LayoutConfig::defaults(), std::nullopt, measurer);
}

// The page as `tarlo export-html README.md -o site/README.html` makes it.
void ExportReadmePage(benchmark::State& state) {
    const Readme& r = readme();
    std::string page;
    for (auto _ : state) {
        PageReferences references(PageSources::forDocument((r.folder / "README.md").string(),
                                                           (r.folder / "site" / "README.html").string()));
        page = TarloHTMLExporter::html(exported(r.text), references);
        benchmark::DoNotOptimize(page);
    }
    state.counters["readme_bytes"] = static_cast<double>(r.text.size());
    state.counters["page_bytes"] = static_cast<double>(page.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(r.text.size()));
}

// The same page from text alone: nothing resolved, nothing embedded.
void ExportReadmePageFromText(benchmark::State& state) {
    const Readme& r = readme();
    for (auto _ : state) benchmark::DoNotOptimize(TarloHTMLExporter::html(exported(r.text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(r.text.size()));
}

BENCHMARK(ExportReadmePage)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportReadmePageFromText)->Unit(benchmark::kMillisecond);

} // namespace
