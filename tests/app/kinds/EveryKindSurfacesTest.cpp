// Every kind the dispatch table reads, on every surface: the canvas and column cards, `render` in
// every format, the whole-document PDF, the page and export-json. A valid text shows a drawing with
// its words and no notice; a broken one names its unread lines and every surface agrees on
// whether anything is drawn.
#include "../../support/DrawingRun.h"
#include "../../support/KindSamples.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/diagram/OutputFormat.h"
#include "engine/Tarlo.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/io/FileIO.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>

namespace tarlo {
// Named, not anonymous: the tests of this folder are compiled together and share helper names.
namespace everykind {

namespace fs = std::filesystem;
using testing::KindSample;

using testing::DrawingFolder;
using testing::runDrawing;

// The texts of an SVG file run together without white space, as a reader of it finds them.
QString svgText(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader reader(&file);
    QString text;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("text"))
            text += reader.readElementText();
    return text.remove(QRegularExpression("\\s"));
}

// The samples of the readers in the dispatch table; a reader without one fails here.
std::vector<const KindSample*> samplesOfEveryKind() {
    std::vector<const KindSample*> samples;
    for (const auto& [kind, keyword] : diagramReaders()) {
        const KindSample* sample = testing::kindSample(keyword);
        EXPECT_TRUE(sample) << "no sample text for the reader of `" << keyword << "`";
        if (sample) {
            EXPECT_EQ(sample->kind, kind) << keyword;
            samples.push_back(sample);
        }
    }
    return samples;
}

// The heading above a sample, which names its image.
std::string slugOf(const KindSample& s) {
    return *s.keyword ? s.keyword : "diff";
}

std::string documentOf(const KindSample& s, const char* body) {
    return "# " + slugOf(s) + "\n\n" + testing::fenced(s.fence, body);
}

std::vector<std::string> bodyLines(const std::string& document) {
    const std::string body = Tarlo::parse(document).diagrams().at(0).rawSource;
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(std::string_view(body))) lines.emplace_back(line);
    return lines;
}

LaidOutDiagram laidOut(const std::string& document) {
    const std::vector<Diagram> diagrams = Tarlo::parse(document).diagrams();
    EXPECT_EQ(diagrams.size(), 1u);
    return DiagramLayout::layout(diagrams.at(0), LayoutConfig{}, CachingTextMeasurer());
}

// What the canvas card and the reading column's card say in place of a drawing.
std::pair<std::optional<std::string>, std::optional<std::string>> cardNotices(const std::string& document) {
    QGraphicsScene scene;
    auto* root = new QGraphicsRectItem;
    scene.addItem(root);
    DocumentCanvas canvas(root, nullptr);
    canvas.setDocument(Tarlo::parse(document));
    DocumentColumn column(false, nullptr);
    column.resize(900, 700);
    column.setDocument(Tarlo::parse(document));
    auto* onCanvas = dynamic_cast<DiagramCard*>(canvas.card(1));
    auto* inColumn = dynamic_cast<DiagramCard*>(column.card(1));
    EXPECT_TRUE(onCanvas && inColumn);
    if (!onCanvas || !inColumn) return {};
    return {onCanvas->notice(), inColumn->notice()};
}

bool pageSaysNothingToDraw(const std::string& document) {
    return TarloHTMLExporter::html(document).find("Nothing to draw") != std::string::npos;
}

// export-json's layout, read back, gives the same answer as the layout it was written from.
bool exportedDrawsNothing(const std::string& document) {
    const TarloExportDocument exported =
        TarloExportDocument::make(document, LayoutConfig::defaults(), std::nullopt, CachingTextMeasurer());
    const Json json = Json::parse(writeExportJson(exported, {}));
    for (const Json& block : json.at("blocks"))
        if (block.contains("layout")) return drawsNothing(block.at("layout").get<LaidOutDiagram>());
    ADD_FAILURE() << "no diagram in the export";
    return false;
}

TEST(EveryKindSurfaces, AValidTextIsDrawnWithItsWordsOnEverySurface) {
    for (const KindSample* s : samplesOfEveryKind()) {
        SCOPED_TRACE(slugOf(*s));
        const std::string document = documentOf(*s, s->valid);
        EXPECT_EQ(unreadLines(bodyLines(document)), std::vector<size_t>{});
        EXPECT_FALSE(drawsNothing(laidOut(document)));
        const auto [canvas, column] = cardNotices(document);
        EXPECT_EQ(canvas, std::nullopt);
        EXPECT_EQ(column, std::nullopt);
        EXPECT_FALSE(pageSaysNothingToDraw(document));
        EXPECT_FALSE(exportedDrawsNothing(document));
    }
}

// One document of every kind through `render` in each format and the whole-document PDF: one
// file a diagram, each without a notice, the vector drawing holding the texts' words.
TEST(EveryKindSurfaces, RenderDrawsEveryKindInEveryFormat) {
    DrawingFolder dir("tarlo-every-kind");
    const std::string doc = (dir.path / "kinds.tarlo.md").string();
    std::string text;
    const std::vector<const KindSample*> samples = samplesOfEveryKind();
    for (const KindSample* s : samples) text += documentOf(*s, s->valid) + "\n";
    writeFileAtomically(doc, text);
    for (OutputFormat format : allOutputFormats()) {
        const std::string extension(fileExtension(format));
        SCOPED_TRACE(extension);
        const fs::path out = dir.path / extension;
        const testing::DrawingRun r =
            runDrawing({"render", doc, "-o", out.string(), "--format", extension, "--scale", "1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Nothing to draw"), std::string::npos) << r.err;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(out))
            files += entry.path().extension() == "." + extension;
        EXPECT_EQ(files, samples.size());
        if (format != OutputFormat::svg) continue;
        for (const KindSample* s : samples) {
            const QString svg = svgText(out / ("kinds-" + slugOf(*s) + ".svg"));
            for (const std::string& word : s->words)
                EXPECT_TRUE(svg.contains(QString::fromStdString(word).remove(' ')))
                    << slugOf(*s) << ": " << word;
        }
    }
    const testing::DrawingRun whole =
        runDrawing({"render", doc, "--whole-doc", "-o", (dir.path / "whole").string(), "--format", "pdf"});
    EXPECT_EQ(whole.status, 0) << whole.err;
}

// A broken text names its unread lines, and the cards, the page, export-json and the image agree
// on whether anything is drawn.
TEST(EveryKindSurfaces, ABrokenTextNamesItsLinesAndEverySurfaceAgrees) {
    for (const KindSample* s : samplesOfEveryKind()) {
        if (!s->broken) continue; // a diff reads every line as file text
        SCOPED_TRACE(slugOf(*s));
        const std::string document = documentOf(*s, s->broken);
        EXPECT_FALSE(unreadLines(bodyLines(document)).empty());
        const bool blank = drawsNothing(laidOut(document));
        const auto [canvas, column] = cardNotices(document);
        EXPECT_EQ(canvas.has_value(), blank);
        EXPECT_EQ(column.has_value(), blank);
        if (canvas) {
            EXPECT_NE(canvas->find("Nothing to draw"), std::string::npos);
        }
        EXPECT_EQ(pageSaysNothingToDraw(document), blank);
        EXPECT_EQ(exportedDrawsNothing(document), blank);
    }
}

} // namespace everykind
} // namespace tarlo
