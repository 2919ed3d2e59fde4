// `tarlo export-json` and `tarlo export-html`: the document's export JSON, or the standalone page
// around it, on standard output or in a file.
#include "app/cli/RenderCLI.h"

#include "engine/Tarlo.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/io/FileIO.h"
#include "engine/io/PaletteFiles.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/model/DiagramLimits.h"
#include "engine/text/Text.h"

#include <filesystem>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kExportJsonUsage = R"(usage: tarlo export-json <file.tarlo.md> [-o output.json]

Writes a document as JSON, for programs that read diagrams: its source text,
  frontmatter, prose blocks in order, and each diagram as read (nodes, edges,
  labels) with its layout (where every box, edge and label is drawn).
  Generated ids are normalized so repeated exports of the same file diff
  cleanly.

options:
  -o, --output <file>   write JSON to a file instead of stdout
  -h, --help            show this help)";

constexpr std::string_view kExportHtmlUsage = R"(usage: tarlo export-html <file.tarlo.md> [-o output.html]

Exports a standalone, self-contained HTML page:
  the document's export JSON plus the shared web renderer, inlined so the
  single file renders the diagrams exactly like the app — a bare diagram as
  an interactive pan/zoom canvas, a richer file as a scrolling document.

options:
  -o, --output <file>   write HTML to a file instead of stdout (on a terminal,
                        without -o: <name>.html beside the document)
  -h, --help            show this help)";

// What tells the two export commands apart: their word, usage and final encoding, which may
// reach the files beside the document.
struct ExportFormat {
    std::string_view word;
    std::string_view usage;
    std::string (*encode)(const TarloExportDocument&, PageReferences&);
};

std::string prettyJson(const TarloExportDocument& document, PageReferences&) {
    return writeExportJson(document, {.pretty = true, .sortedKeys = true, .escapeSlash = true});
}

std::string page(const TarloExportDocument& document, PageReferences& references) {
    return TarloHTMLExporter::html(document, references);
}

// The palette file's colour entries as exports carry them: trimmed, absent when there are none.
std::optional<std::string> themeText(const std::string& documentPath) {
    std::optional<std::string> text = readPaletteConfigEntries(documentPath);
    if (text) text = trimWithLineBreaks(*text);
    return text;
}

int runExport(const ExportFormat& format, const Args& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> input, output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--output") {
            output = optionValue(args, i, true);
        } else if (a == "-h" || a == "--help") {
            out << format.usage << '\n' << std::flush;
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return fail(err, "unknown option " + a);
        } else if (input) {
            return fail(err, std::string(format.word) + " accepts exactly one input file");
        } else {
            input = a;
        }
    }
    if (!input) {
        err << "tarlo: no input file\n\n" << format.usage << '\n' << std::flush;
        return 1;
    }
    std::string text = readDocumentFile(*input);
    const TarloDocument parsed = Tarlo::parse(text);
    size_t index = 0;
    for (const DocBlock& block : parsed.blocks) {
        const Diagram* diagram = block.diagram();
        if (!diagram) continue;
        if (auto why = diagramTooLarge(*diagram))
            return fail(err, escapeControls(*input + ": diagram " + std::to_string(index) + ": " + *why));
        ++index;
    }
    CachingTextMeasurer measurer(std::make_shared<FontTextMeasurer>());
    TarloExportDocument document =
        TarloExportDocument::make(parsed, text, LayoutConfig::defaults(), themeText(*input), measurer);
    // Throws for a number that JSON cannot carry, before anything is written.
    // A page of a few hundred kilobytes is no use on a terminal: it goes beside the document.
    if (!output && format.word == "export-html" && outputIsTerminal()) {
        std::string base = std::filesystem::path(*input).filename().string();
        for (std::string_view suffix : {std::string_view(".tarlo.md"), std::string_view(".md")})
            if (base.size() > suffix.size() && lowercased(base).ends_with(suffix)) {
                base.resize(base.size() - suffix.size());
                break;
            }
        output = (std::filesystem::absolute(*input).parent_path() / (base + ".html")).string();
    }
    PageReferences references(PageSources::forDocument(*input, output.value_or(std::string())));
    std::string bytes = format.encode(document, references);
    for (const std::string& note : references.notes()) err << "tarlo: " << escapeControls(note) << '\n';
    err << std::flush;
    if (!output) {
        out << bytes << '\n' << std::flush;
        return 0;
    }
    std::filesystem::path path = std::filesystem::absolute(*output).lexically_normal();
    if (isSameFile(path.string(), *input))
        return fail(err, "the output " + escapeControls(path.string()) +
                             " is the input document; choose another file");
    if (path.has_parent_path()) createDirectories(path.parent_path().string());
    writeNamedFile(path.string(), bytes);
    out << "tarlo: exported " << escapeControls(path.string()) << '\n' << std::flush;
    return 0;
}

} // namespace

int exportJSON(const Args& args, std::ostream& out, std::ostream& err) {
    return runExport({"export-json", kExportJsonUsage, &prettyJson}, args, out, err);
}

int exportHTML(const Args& args, std::ostream& out, std::ostream& err) {
    return runExport({"export-html", kExportHtmlUsage, &page}, args, out, err);
}

} // namespace tarlo::RenderCLI
