// SVG and PDF output: every example kind drawn as the PNG is (checked by rasterising the SVG and
// extracting the PDF's text with the common command-line tools), hostile labels kept as text,
// sizes that follow the scale, and file names from headings.
#include "../../support/TempFiles.h"

#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentRender.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramFileNames.h"
#include "app/diagram/DisplayList.h"
#include "app/diagram/VectorWriter.h"
#include "app/draw/RenderCommand.h"
#include "app/shell/FullTool.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// Runs the render command in this process and returns its exit status, or -1 if the arguments were
// not taken as a render request. *err is replaced on each call, not added to, so one string can
// serve several runs.
int runTool(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::ostringstream out, errors;
    std::vector<std::string> all{"tarlo", "render"};
    all.insert(all.end(), args.begin(), args.end());
    std::optional<int> status = RenderCLI::runIfRequested(all, out, errors);
    if (err) *err = errors.str();
    return status.value_or(-1);
}

// What a shell command prints; the command's status in *status.
std::string output(const std::string& command, int* status = nullptr) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    // Waits for the command to end, so files it writes are complete when this returns. The pipe
    // has been read to its end by then; closing it early could cut the command off. The value is a
    // raw wait status, of which the callers compare only 0.
    int s = ::pclose(pipe);
    if (status) *status = s;
    return text;
}

// A label may be wrapped over several text elements, so both sides of a search lose their
// whitespace before they are compared.
QString withoutSpace(QString s) {
    return s.remove(QRegularExpression("\\s"));
}

// Letters and digits only: the PDF's text layer loses the punctuation the font swaps in context
// (a raised colon between digits, parentheses and dashes beside capitals).
QString lettersAndDigits(const QString& s) {
    // The text searched and the word looked for must both pass through here, or they would lose
    // different characters. A word made only of punctuation becomes empty, and an empty string is
    // found in any text.
    QString out;
    for (QChar c : s)
        if (c.isLetterOrNumber()) out += c;
    return out;
}

// The share of pixels whose colour differs by more than anti-aliasing and font hinting account for.
double differingShare(const QImage& a, const QImage& b) {
    // Both images must have the same size: the loops run over the first one's rows and columns and
    // read the second at the same places. The callers assert that beforehand. One common 32-bit
    // format lets the rows be read as QRgb values.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // The differences of the three channels are added and must exceed 96. White against (223,
        // 223, 223) gives 3 x 32 = 96 and does not count; against (222, 222, 222) it gives 99 and
        // does.
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                    std::abs(qBlue(p[col]) - qBlue(q[col])) >
                96)
                ++differing;
    }
    // A fraction from 0 to 1, not a percentage. The product is formed in double so that a large
    // image cannot overflow an int.
    return double(differing) / (double(x.width()) * x.height());
}

// Pixels of the SVG rasterised at the PNG's size that may differ from the PNG: the viewer sets
// text with its own shaping and anti-aliases edges its own way.
constexpr double kMaxDifferingShare = 0.04;

TEST(VectorExport, EveryExampleKindLooksLikeItsPngAndKeepsItsLabels) {
    if (std::system("command -v rsvg-convert pdftotext xmllint pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert, pdftotext, pdfinfo and xmllint are needed (scripts/install-deps)";
    testing::TempFolder tmp;
    // The examples lie beside the folder that holds the fixtures' parent, so they are reached from
    // the fixture path and not from the working directory.
    const fs::path examples = fs::path(TARLO_FIXTURES).parent_path().parent_path() / "examples";
    std::vector<fs::path> docs = {examples / "showcase.tarlo.md"};
    for (const auto& entry : fs::directory_iterator(examples / "corpus")) docs.push_back(entry.path());
    double worst = 0;
    for (const fs::path& doc : docs) {
        // Cuts off the 9 characters of ".tarlo.md", so "showcase.tarlo.md" gives "showcase". Every
        // file in the corpus folder has to end that way, or the expected names below go wrong.
        const std::string stem = doc.filename().string().substr(0, doc.filename().string().size() - 9);
        std::string err;
        // Each format goes to its own folder at the same scale, so the three files of a diagram
        // differ only in folder and extension.
        for (const char* format : {"png", "svg", "pdf"})
            ASSERT_EQ(runTool({doc.string(), "-f", format, "--scale", "1", "-o", tmp.path(format)}, &err), 0)
                << doc << " " << format << ": " << err;
        const TarloDocument document = Tarlo::parse(readDocumentFile(doc.string()));
        const std::vector<Diagram> diagrams = document.diagrams();
        // Works out the file names the command should have used. It keeps track of names already
        // given, so each document needs a new one and next() must be called for every diagram in
        // order.
        RenderNames names(OutputFormat::png);
        const auto sources = diagramNameSources(document);
        for (size_t i = 0; i < diagrams.size(); ++i) {
            const std::string base = names.next(stem, sources[i], i);
            // Drops the 4 characters of ".png" to get the base name that the SVG and PDF share.
            const std::string name = base.substr(0, base.size() - 4);
            const std::string png = tmp.path("png/" + base), svg = tmp.path("svg/" + name + ".svg"),
                              pdf = tmp.path("pdf/" + name + ".pdf");
            const QImage image(QString::fromStdString(png));
            ASSERT_FALSE(image.isNull()) << png;
            int status = 0;
            // Checks that the SVG is well-formed XML. Only the status matters; the messages are
            // read and dropped.
            output("xmllint --noout '" + svg + "' 2>&1", &status);
            EXPECT_EQ(status, 0) << svg;
            // The same file is written again for each diagram. The assertion on the converter's
            // status keeps an older picture from being compared when a conversion fails.
            const std::string rasterised = tmp.path("rsvg.png");
            output("rsvg-convert -w " + std::to_string(image.width()) + " -h " +
                       std::to_string(image.height()) + " -o '" + rasterised + "' '" + svg + "'",
                   &status);
            ASSERT_EQ(status, 0) << svg;
            const QImage drawn(QString::fromStdString(rasterised));
            // The size must match before differingShare() walks both images pixel by pixel.
            ASSERT_EQ(drawn.size(), image.size()) << svg;
            const double share = differingShare(image, drawn);
            // Kept over all documents and printed at the end, which shows how close the worst
            // drawing comes to the limit.
            worst = std::max(worst, share);
            EXPECT_LT(share, kMaxDifferingShare) << svg;

            // Every text the drawing paints can be found in the PDF.
            const QString text =
                lettersAndDigits(QString::fromStdString(output("pdftotext '" + pdf + "' -")));
            // Lays the diagram out again and records what drawing it paints. The expected words
            // therefore come from the drawing itself, after any change the layout makes to the
            // source text.
            const LaidOutDiagram laid =
                DiagramLayout::layout(diagrams[i], LayoutConfig{}, CachingTextMeasurer());
            for (const DrawnPrimitive& p :
                 recordDiagram(laid, TarloTheme{}, Appearance::of(ColorScheme::light))) {
                // Shapes and lines are recorded as well, but only text can be searched for in the
                // PDF.
                if (p.kind != DrawnPrimitive::Kind::text) continue;
                // Word by word: the reader may set a run's columns (a member's type and name) apart.
                for (const QString& word : p.text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                    EXPECT_TRUE(text.contains(lettersAndDigits(word))) << pdf << ": " << word.toStdString();
            }
            // grep -c prints the number of matching lines, so "1" and a line end mean that the PDF
            // reports exactly one page.
            EXPECT_EQ(output("pdfinfo '" + pdf + "' | grep -c '^Pages: *1$'"), "1\n") << pdf;
        }
    }
    std::printf("the most differing SVG: %.2f%% of its pixels\n", worst * 100);
}

// Labels that look like markup, the end of a CDATA section in the title, and two characters XML
// 1.0 forbids even in escaped form, U+0001 and U+FFFE. If either of those reached the file, the
// reader below would stop with an error.
TEST(VectorExport, HostileLabelsComeOutAsText) {
    const Diagram diagram = Tarlo::parse("```mermaid\n---\ntitle: Ends ]]> here\n---\nflowchart LR\n"
                                         "  a[\"<script>alert(1)</script>\"] -->|\"say #quot;hi#quot; \x01 "
                                         "\xef\xbf\xbe\"| b[\"<svg onload=x/>\"]\n```\n")
                                .diagrams()
                                .at(0);
    const QByteArray svg =
        DiagramExport::renderVector(diagram, TarloTheme{}, ColorScheme::light, 1, OutputFormat::svg, "");
    QXmlStreamReader reader(svg);
    QString text;
    QStringList elements;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        elements << reader.name().toString();
        // readElementText() reads up to the closing tag and raises an error if it meets a child
        // element, so markup leaking out of a label would fail the test here.
        if (reader.name() == QLatin1String("text")) text += reader.readElementText() + "\n";
    }
    // The loop also ends when the reader meets an error, so this has to be checked before the
    // collected text and elements mean anything.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Lists the whole set of elements such a drawing may use. A label that became an element, such
    // as script, would show up as a name outside it.
    for (const QString& element : elements)
        EXPECT_TRUE(QStringList({"svg", "g", "clipPath", "path", "text"}).contains(element))
            << element.toStdString();
    // The labels must be readable again in full once the XML is decoded, which shows that they
    // were escaped and not removed.
    for (const char* shown : {"<script>alert(1)</script>", "]]>", "\"hi\"", "<svg onload=x/>"})
        EXPECT_TRUE(withoutSpace(text).contains(withoutSpace(QString::fromUtf8(shown))))
            << shown << " in " << text.toStdString();
    EXPECT_EQ(svg.count("viewBox"), 1);
    // The diagram has no links, so even the word must be absent from the file.
    EXPECT_FALSE(svg.contains("href"));
}

// The accessibility title and description are the document's <title> and <desc>, first in it and
// escaped; a diagram without them has neither.
TEST(VectorExport, AccessibilityStatementsTitleAndDescribeTheSvg) {
    // Puts the fences round the body, which has to end with a line break or the closing fence
    // would not stand on its own line.
    auto svgOf = [](const std::string& body) {
        const Diagram diagram = Tarlo::parse("```mermaid\n" + body + "```\n").diagrams().at(0);
        return DiagramExport::renderVector(diagram, TarloTheme{}, ColorScheme::light, 1, OutputFormat::svg,
                                           "");
    };
    // The title has characters that need escaping, and the description is an indented block of two
    // lines.
    const QByteArray svg =
        svgOf("gitGraph\n  accTitle: Release <flow> & \"tags\"\n  accDescr {\n    Main gets\n"
              "    one commit\n  }\n  commit\n");
    QXmlStreamReader reader(svg);
    QStringList elements;
    QString title, desc, role;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        elements << reader.name().toString();
        // The role is read while the reader is still on the svg start tag; its attributes are gone
        // once the reader moves on.
        if (reader.name() == QLatin1String("svg")) role = reader.attributes().value("role").toString();
        if (reader.name() == QLatin1String("title")) title = reader.readElementText();
        if (reader.name() == QLatin1String("desc")) desc = reader.readElementText();
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    ASSERT_GE(elements.size(), 3);
    // The elements are collected in document order, so this fixes title and desc as the first two
    // inside svg, before any drawing.
    EXPECT_EQ(elements.mid(0, 3), (QStringList{"svg", "title", "desc"}));
    EXPECT_EQ(role, "img");
    EXPECT_EQ(title, "Release <flow> & \"tags\"");
    // The source's indentation is removed while its line break is kept.
    EXPECT_EQ(desc, "Main gets\none commit");

    const QByteArray plain = svgOf("gitGraph\n  commit\n");
    // Without the statements the role goes as well, not just the two elements.
    EXPECT_FALSE(plain.contains("<title>") || plain.contains("<desc>") || plain.contains("role="));
}

// The links an SVG holds (each <a>'s xlink:href, which must equal its href) after checking that it
// is well-formed and refers outside through those links only.
std::vector<std::string> svgLinks(const QByteArray& svg) {
    // Links are gathered in document order and repeats are kept. A caller that compares the result
    // with a list of one address thus also finds out about a second link to it.
    std::vector<std::string> links;
    QXmlStreamReader reader(svg);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        const QString element = reader.name().toString();
        // Wider than the list in the test for hostile labels: links bring in a and rect,
        // accessibility statements bring in title and desc.
        EXPECT_TRUE(QStringList({"svg", "title", "desc", "g", "clipPath", "path", "text", "a", "rect"})
                        .contains(element))
            << element.toStdString();
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            // name() is the part after any prefix, so this covers both href and xlink:href.
            EXPECT_TRUE(a.name() != QLatin1String("href") || element == "a") << element.toStdString();
            const QString value = a.value().toString();
            // A url( value is accepted only if it starts with "url(#", which points to something
            // inside the same document, such as a clip path.
            EXPECT_TRUE(!value.contains("url(") || value.startsWith("url(#")) << value.toStdString();
        }
        if (element != "a") continue;
        const QString href = reader.attributes().value("href").toString();
        // Looked up by namespace and not by prefix. The two attributes must agree, or viewers that
        // read different ones would open different addresses.
        EXPECT_EQ(reader.attributes().value("http://www.w3.org/1999/xlink", "href").toString(), href);
        links.push_back(href.toStdString());
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return links;
}

// An element whose link is http(s) is covered by exactly one <a> to it; no other address is a link.
TEST(VectorExport, HttpLinksOnElementsBecomeSvgLinksAndNothingElseRefersOutside) {
    // The first address contains an ampersand, which must be escaped in the file and come back
    // unchanged from the reader. The javascript: case and the node without a link both expect an
    // empty list.
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> links;
    } cases[] = {
        {"a flowchart node with an https link",
         "flowchart LR\n  A --> B\n  click A href \"https://example.com/a?x=1&y=2\"\n",
         {"https://example.com/a?x=1&y=2"}},
        {"a flowchart node with a javascript: link",
         "flowchart LR\n  A --> B\n  click A \"javascript:alert(1)\"\n",
         {}},
        {"a class with a link",
         "classDiagram\n  class Shape\n  link Shape \"http://example.com/shape\" \"Shapes\"\n",
         {"http://example.com/shape"}},
        {"a node without a link", "flowchart LR\n  A --> B\n", {}},
        {"a sequence participant with a menu link",
         "sequenceDiagram\n  participant A\n  link A: Wiki @ https://wiki.example.com/a\n  A->>B: hi\n",
         {"https://wiki.example.com/a"}},
    };
    // The extra check runs where the tool is installed. Without it the test still goes on, because
    // svgLinks() itself fails on XML that is not well-formed.
    const bool xmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
    testing::TempFolder tmp;
    for (const Case& c : cases) {
        const Diagram diagram = Tarlo::parse("```mermaid\n" + c.body + "```\n").diagrams().at(0);
        const QByteArray svg =
            DiagramExport::renderVector(diagram, TarloTheme{}, ColorScheme::light, 1, OutputFormat::svg, "");
        EXPECT_EQ(svgLinks(svg), c.links) << c.name;
        if (!xmllint) continue;
        testing::writeBytes(tmp.path("links.svg"), svg.toStdString());
        int status = 0;
        output("xmllint --noout '" + tmp.path("links.svg") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << c.name;
    }
}

// The writer checks each address's scheme itself and escapes what it keeps.
TEST(VectorExport, TheSvgWriterLinksOnlyHttpAddresses) {
    // Calls the writer directly with an area and an address, so no parser or layout can filter the
    // address first.
    struct Case {
        const char* name;
        QString address;
        std::vector<std::string> links;
    } cases[] = {
        {"https", "https://example.com/", {"https://example.com/"}},
        {"upper-case http with markup",
         "HTTP://example.com/\"><script>&",
         {"HTTP://example.com/\"><script>&"}},
        {"javascript", "javascript:alert(1)", {}},
        {"data", "data:text/html,<b>x</b>", {}},
        {"a relative path", "docs/design.md", {}},
        {"no address", "", {}},
    };
    for (const Case& c : cases) {
        // Draws a plain white rectangle and passes one link area of 10 by 10 units over it. For an
        // address that is not http or https, the drawing must come out without any link.
        const QByteArray svg =
            paintSvg(QSize(40, 20), [](QPainter& p) { p.fillRect(QRectF(0, 0, 40, 20), Qt::white); }, {},
                     {{QRectF(5, 5, 10, 10), c.address}});
        EXPECT_EQ(svgLinks(svg), c.links) << c.name;
    }
}

// A clip, a dash and a transparent fill drawn straight onto the writer, as the PNG draws them.
TEST(VectorExport, ClipsDashesAndTransparencyDrawAsOnAnImage) {
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is needed";
    // The same drawing code runs once on an image and once on the SVG writer, so a difference can
    // come only from how the two handle it.
    auto paint = [](QPainter& p) {
        p.fillRect(QRect(0, 0, 120, 80), Qt::white);
        // The clip is dropped again by restore(); otherwise the dashed line and the green square
        // below would be cut to the circle as well.
        p.save();
        QPainterPath circle;
        circle.addEllipse(QRectF(10, 10, 60, 60));
        p.setClipPath(circle);
        p.fillRect(QRectF(0, 0, 120, 80), QColor(0, 0, 200));
        p.restore();
        // Qt measures dashes in pen widths: a dash is 4 widths and a gap 2, so at width 4 they are
        // 16 and 8 long. Flat caps keep the gaps their full length.
        p.setPen(QPen(QColor(200, 0, 0), 4, Qt::DashLine, Qt::FlatCap));
        p.drawLine(QPointF(0, 76), QPointF(120, 76));
        // Half transparent over white. Drawn opaque, or left out, its 900 pixels would differ from
        // the image.
        p.fillRect(QRectF(80, 10, 30, 30), QColor(0, 150, 0, 128));
    };
    QImage image(120, 80, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // The painter has to finish with the image before the image is read and compared.
    painter.end();
    testing::TempFolder tmp;
    testing::writeBytes(tmp.path("a.svg"), paintSvg(image.size(), paint).toStdString());
    ASSERT_EQ(
        std::system(("rsvg-convert -o '" + tmp.path("a.png") + "' '" + tmp.path("a.svg") + "'").c_str()), 0);
    const QImage drawn(QString::fromStdString(tmp.path("a.png")));
    ASSERT_EQ(drawn.size(), image.size());
    // One per cent of 120 by 80 is 96 pixels, far less than the clipped circle or the square, so
    // losing either fails the test while uneven edges do not.
    EXPECT_LT(differingShare(image, drawn), 0.01);
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::white)) << "outside the clip";
    // The first dash runs from x 0 to 16 and the first gap from 16 to 24, so x 6 lies on the line
    // and x 18 between two dashes.
    EXPECT_EQ(drawn.pixelColor(6, 76), QColor(200, 0, 0)) << "a dash";
    EXPECT_EQ(drawn.pixelColor(18, 76), QColor(Qt::white)) << "a gap";
}

TEST(VectorExport, SizeFollowsTheScaleUnderTheImageLimits) {
    // A chain of 41 nodes in a row, long enough that scale 16 passes the image limit while scales
    // 1 and 2 do not.
    std::string chain = "```mermaid\nflowchart LR\n";
    for (int i = 0; i < 40; ++i)
        chain += "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "] --> n" +
                 std::to_string(i + 1) + "\n";
    chain += "```\n";
    const Diagram diagram = Tarlo::parse(chain).diagrams().at(0);
    const TarloTheme theme;
    for (double scale : {1.0, 2.0}) {
        const QImage image = DiagramExport::render(diagram, theme, "", ColorScheme::light, scale);
        const QByteArray svg =
            DiagramExport::renderVector(diagram, theme, ColorScheme::light, scale, OutputFormat::svg, "");
        // The SVG's view box must have the same whole-number size as the PNG at this scale.
        EXPECT_TRUE(
            svg.contains(QString("viewBox=\"0 0 %1 %2\"").arg(image.width()).arg(image.height()).toUtf8()))
            << scale;
        const QByteArray pdf = DiagramExport::renderVector(diagram, theme, ColorScheme::light, scale,
                                                           OutputFormat::pdf, "Chain");
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        // One PDF point stands for one pixel, so the page box has the image's size in numbers too.
        // It is searched for in the raw bytes, down to the six decimals.
        EXPECT_TRUE(pdf.contains(
            QString("/MediaBox [0 0 %1.000000 %2.000000]").arg(image.width()).arg(image.height()).toUtf8()))
            << scale;
    }
    // Far past the pixel limit at this scale: every format refuses it alike, naming the scale that fits.
    std::string refused;
    // Keeps what the PNG path reports, as the reference for the vector formats. If render() does
    // not throw, the text stays empty and the assertion after the block ends the test.
    double fitting = 0;
    try {
        DiagramExport::render(diagram, theme, "", ColorScheme::light, 16);
    } catch (const ExportError& e) {
        refused = e.what();
        fitting = e.fittingScale;
    }
    ASSERT_FALSE(refused.empty());
    for (OutputFormat format : {OutputFormat::svg, OutputFormat::pdf}) {
        try {
            DiagramExport::renderVector(diagram, theme, ColorScheme::light, 16, format, "");
            // Reached only if no exception came, which would mean that this format ignores the
            // limit.
            ADD_FAILURE() << formatName(format) << " drawn past the limit";
        } catch (const ExportError& e) {
            // The message must be the same for each format, so it cannot name the format it was
            // raised for.
            EXPECT_EQ(e.what(), refused) << formatName(format);
            EXPECT_EQ(e.fittingScale, fitting) << formatName(format);
        }
    }
}

// A whole document as a vector file holds each card to the limit its image has; the command
// writes a drawing too large at the asked scale at the largest that fits, and says so.
TEST(VectorExport, TheRenderCommandFitsAVectorFileAsItFitsAnImage) {
    testing::TempFolder tmp;
    const std::string doc = tmp.path("wide.tarlo.md");
    // The same chain of nodes as in the test above. Where DiagramExport throws at scale 16, the
    // command has to end with status 0 and report the smaller scale on standard error.
    std::string chain = "```mermaid\nflowchart LR\n";
    for (int i = 0; i < 40; ++i)
        chain += "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "] --> n" +
                 std::to_string(i + 1) + "\n";
    testing::writeBytes(doc, "# Wide\n\n" + chain + "```\n");
    // Runs each format for the single diagrams and for the whole document, since both ways have to
    // fit the drawing and say so.
    for (const char* format : {"svg", "pdf"})
        for (bool whole : {false, true}) {
            SCOPED_TRACE(std::string(format) + (whole ? " whole" : ""));
            std::vector<std::string> args = {doc, "-f", format, "--scale", "16"};
            if (whole) args.push_back("--whole-doc");
            std::string err;
            ASSERT_EQ(runTool(args, &err), 0) << err;
            EXPECT_NE(err.find("the image would be too large"), std::string::npos) << err;
            EXPECT_NE(err.find("written at scale"), std::string::npos) << err;
        }
}

TEST(VectorExport, FilesAreNamedAfterTheirTitleElseTheNearestHeading) {
    // The five diagrams cover a heading alone, a title that wins over the heading, two diagrams
    // under one heading, and a heading of nothing but punctuation.
    const TarloDocument document =
        Tarlo::parse("# Design\n\nIntro.\n\n"
                     "```mermaid\nflowchart LR\n  a --> b\n```\n\n"
                     "## Flow\n\n```mermaid\n---\ntitle: Login\n---\nflowchart LR\n  c\n```\n\n"
                     "```mermaid\nflowchart LR\n  d\n```\n\n"
                     "```mermaid\nflowchart LR\n  e\n```\n\n"
                     "## ???\n\n```mermaid\nflowchart LR\n  f\n```\n");
    const std::vector<std::optional<std::string>> expected = {"Design", "Login", "Flow", "Flow",
                                                              std::nullopt};
    EXPECT_EQ(diagramNameSources(document), expected);
    RenderNames names(OutputFormat::svg);
    std::vector<std::string> files;
    // One RenderNames serves all the files and is called in document order; that is how the second
    // "Flow" becomes "flow-2".
    for (size_t i = 0; i < expected.size(); ++i) files.push_back(names.next("design", expected[i], i));
    // The document's stem comes first. A diagram without a name gets its index counted from 0, so
    // the fifth is "design-4".
    EXPECT_EQ(files, (std::vector<std::string>{"design-design.svg", "design-login.svg", "design-flow.svg",
                                               "design-flow-2.svg", "design-4.svg"}));
    // The stems leave out the document's name and use "diagram" where the diagram has no name of
    // its own.
    EXPECT_EQ(diagramFileStems(document),
              (std::vector<std::string>{"design", "login", "flow", "flow-2", "diagram"}));
}

TEST(VectorExport, ACardsSaveProposesItsSlugInTheDocumentsFolder) {
    // Declared before the canvas that is given its address, so it is destroyed after the canvas.
    QGraphicsRectItem root;
    DocumentCanvas canvas(&root, nullptr);
    CardEnvironment env;
    env.sourceDir = "/docs/design";
    // The folder is set before the document is loaded, so the cards are made with it in place.
    canvas.setEnvironment(env);
    canvas.setDocument(Tarlo::parse("# Design\n\n## Flow\n\n```mermaid\nflowchart LR\n  a --> b\n```\n\n"
                                    "```mermaid\nflowchart LR\n  c --> d\n```\n"));
    // Card 0 is the text with the two headings, so the diagrams are cards 1 and 2. The cast gives
    // null for any other kind of card, which the assertion below catches.
    auto* first = dynamic_cast<DiagramCard*>(canvas.card(1));
    auto* second = dynamic_cast<DiagramCard*>(canvas.card(2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->proposedImageFile(), "/docs/design/flow.png");
    // Both cards stand under "Flow", so the second is numbered as the command would number it, but
    // without the document's name in front.
    EXPECT_EQ(second->proposedImageFile(), "/docs/design/flow-2.png");
}

TEST(VectorExport, TheRenderCommandWritesSvgAndPdfAndAWholeDocumentOnPages) {
    testing::TempFolder tmp;
    const std::string doc = tmp.path("design.tarlo.md");
    std::string text = "# Design\n\nThe prose that stays searchable.\n\n## Flow\n\n";
    // Four diagrams under one heading, with a different sentence after each, so that text near the
    // document's end can be looked for in the PDF.
    for (int i = 0; i < 4; ++i)
        text += "```mermaid\nflowchart TD\n  a" + std::to_string(i) + "[First] --> b" + std::to_string(i) +
                "[Second] --> c" + std::to_string(i) + "[Third]\n```\n\nBetween diagrams " +
                std::to_string(i) + ".\n\n";
    testing::writeBytes(doc, text);
    std::string err;
    // No output folder is given, so the files go to "assets" beside the document.
    ASSERT_EQ(runTool({doc, "-f", "svg"}, &err), 0) << err;
    EXPECT_TRUE(fs::exists(tmp.path("assets/design-flow.svg")));
    EXPECT_TRUE(fs::exists(tmp.path("assets/design-flow-4.svg")));
    // With --whole-doc there is one file, named after the document alone and not after a heading.
    ASSERT_EQ(runTool({doc, "-f", "pdf", "--whole-doc", "--dark"}, &err), 0) << err;
    EXPECT_TRUE(testing::readBytes(tmp.path("assets/design.pdf")).starts_with("%PDF-"));
    ASSERT_EQ(runTool({doc, "-f", "svg", "--whole-doc"}, &err), 0) << err;
    // Finding the word in the raw file shows that prose is written as characters and not as
    // outlines.
    EXPECT_TRUE(testing::readBytes(tmp.path("assets/design.svg")).find("searchable") != std::string::npos);
    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
        EXPECT_EQ(output("pdfinfo '" + tmp.path("assets/design.pdf") + "' | grep -c '^Title: *design$'"),
                  "1\n");
        const std::string words = output("pdftotext '" + tmp.path("assets/design.pdf") + "' -");
        EXPECT_NE(words.find("The prose that stays searchable."), std::string::npos) << words;
        // The sentence after the last diagram must be there, so the pages reach the end of the
        // document.
        EXPECT_NE(words.find("Between diagrams 3."), std::string::npos) << words;
    }
}

// A long note and a long code block are cut into pages, each page under the image limit, instead
// of the whole text being held to it.
TEST(VectorExport, LongProseAndCodePrintOnPages) {
    testing::TempFolder tmp;
    std::string note = "# Note\n\n", code = "# Code\n\n```python\n";
    // The loop stops on the text's size, not on a number of paragraphs: it adds them until the
    // note has at least 271,360 bytes.
    for (int i = 0; note.size() < 265 * 1024; ++i)
        note += "Paragraph " + std::to_string(i) +
                " runs on for a while so that it fills a line or two of the "
                "page, and then some more words follow it.\n\n";
    for (int i = 0; i < 6000; ++i) code += "x_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    code += "```\n";
    // The note is many short blocks while the code is a single block of 6000 lines, which can be
    // split only between its lines.
    for (const auto& [name, text] : {std::pair{"note", note}, std::pair{"code", code}}) {
        SCOPED_TRACE(name);
        testing::writeBytes(tmp.path(std::string(name) + ".md"), text);
        std::string err;
        ASSERT_EQ(runTool({tmp.path(std::string(name) + ".md"), "-f", "pdf", "--whole-doc"}, &err), 0) << err;
        // The command must neither refuse the text nor report that it was written at a smaller
        // scale.
        EXPECT_EQ(err.find("too large"), std::string::npos) << err;
        const std::string pdf = testing::readBytes(tmp.path("assets/" + std::string(name) + ".pdf"));
        size_t pages = 0;
        // Counts page objects in the raw PDF. The line break in the pattern leaves out "/Type
        // /Pages", the node that groups them.
        for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos;
             at = pdf.find("/Type /Page\n", at + 1))
            ++pages;
        EXPECT_GT(pages, 50u);
    }
}

TEST(VectorExport, PagesBreakBetweenCardsOnly) {
    // The pages are 1000 high with 40 kept free at the edges and 20 between cards, so 920 are left
    // for cards. Two of 500 need 1020 and are split. In the heading case 300, 300 and 50 would
    // fit, but the diagram of 500 would not, so the heading moves on with it. With no cards there
    // is still one empty page.
    struct Case {
        const char* name;
        std::vector<double> heights;
        std::vector<bool> keepWithNext;
        std::vector<std::vector<size_t>> pages;
    } cases[] = {
        {"all on one page", {100, 100}, {false, false}, {{0, 1}}},
        {"the next card moves on whole", {500, 500}, {false, false}, {{0}, {1}}},
        {"a card taller than a page is alone on a longer one",
         {100, 1500, 100},
         {false, false, false},
         {{0}, {1}, {2}}},
        {"a heading goes over with its diagram",
         {300, 300, 50, 500},
         {true, false, true, false},
         {{0, 1}, {2, 3}}},
        {"a page of headings only keeps them", {50, 950}, {true, false}, {{0}, {1}}},
        {"nothing", {}, {}, {{}}},
    };
    for (const Case& c : cases) {
        const std::vector<DocumentPage> pages = documentPages(c.heights, c.keepWithNext, 1000, 40, 20);
        std::vector<std::vector<size_t>> got;
        for (const DocumentPage& page : pages) {
            got.push_back(page.cards);
            // tops runs parallel to cards: entry k places card cards[k]. Its bottom must stay 40
            // above the page's end, so the page holding the card of 1500 has to be at least 1540
            // high.
            for (size_t k = 0; k < page.cards.size(); ++k)
                EXPECT_LE(page.tops[k] + c.heights[page.cards[k]], page.height - 40) << c.name;
            // A page may grow for a tall card but does not shrink to fit a short one.
            EXPECT_GE(page.height, 1000) << c.name;
        }
        EXPECT_EQ(got, c.pages) << c.name;
    }
}

TEST(VectorExport, ProseGoesOverAPageBreakBetweenBlocksElseBetweenLines) {
    using Slices = std::vector<std::vector<std::pair<double, double>>>;
    // Each break is a height inside the card and whether it lies between blocks (true) or between
    // lines (false). With 920 usable, the first case takes the block break at 700 over the line
    // break at 900, because the page is full enough. In the second, the block break at 200 would
    // waste too much, so the line break at 850 is taken; 990 does not fit.
    struct Case {
        const char* name;
        std::vector<double> heights;
        std::vector<std::vector<CardBreak>> breaks;
        Slices pages;
    } cases[] = {
        {"between blocks when the page is two thirds full",
         {1500},
         {{{100, false}, {300, true}, {700, true}, {850, false}, {900, false}}},
         {{{0, 700}}, {{700, 1500}}}},
        {"between lines when the last block break is high up",
         {1500},
         {{{200, true}, {850, false}, {990, false}}},
         {{{0, 850}}, {{850, 1500}}}},
        {"a long block over three pages",
         {2500},
         {{{900, false}, {1800, false}}},
         {{{0, 900}}, {{900, 1800}}, {{1800, 2500}}}},
        {"after a card, at the break that fits",
         {400, 900},
         {{}, {{300, true}, {500, true}}},
         {{{0, 400}, {0, 500}}, {{500, 900}}}},
        {"no break fits: the card moves on whole", {800, 400}, {{}, {{300, true}}}, {{{0, 800}}, {{0, 400}}}},
    };
    for (const Case& c : cases) {
        Slices got;
        for (const DocumentPage& page :
             documentPages(c.heights, std::vector<bool>(c.heights.size(), false), c.breaks, 1000, 40, 20)) {
            // One entry for each page, filled with the part of each card shown there.
            got.emplace_back();
            for (size_t k = 0; k < page.cards.size(); ++k) {
                // from and to are heights within the card, so a card cut in two appears on two
                // pages, and the second part starts where the first ended. In the fourth case 400
                // + 20 + 500 is exactly 920, so the break at 500 just fits.
                got.back().emplace_back(page.from[k], page.to[k]);
                EXPECT_LE(page.tops[k] + page.to[k] - page.from[k], 1000 - 40) << c.name;
            }
            // Cards that can be cut do not make a page longer, unlike the card taller than a page
            // in the test above.
            EXPECT_EQ(page.height, 1000) << c.name;
        }
        EXPECT_EQ(got, c.pages) << c.name;
    }
}

// A long note prints on sheets of paper: each paragraph once, each page the paper's size, and no
// link but web, mail and in-document ones.
TEST(VectorExport, AWholeDocumentPdfIsOnPagesOfPaper) {
    testing::TempFolder tmp;
    const std::string doc = tmp.path("note.tarlo.md");
    std::string text =
        "# Note\n\n[web](https://e.test/), [script](javascript:alert(1)) and [file](other.md)\n\n";
    // Builds numbered paragraphs until the text has 50,000 bytes, with a heading before every
    // ninth.
    for (int i = 0; text.size() < 50'000; ++i) {
        if (i % 9 == 0) text += "## Part " + std::to_string(i) + "\n\n";
        text += "Paragraph" + std::to_string(i) + " begins";
        // Paragraph lengths go round in steps of five, from 40 to 140 repeated words; paragraph 7
        // has 40 + 2 x 25 = 90. Page ends therefore fall at varying places in a paragraph.
        for (int w = 0; w < 40 + i % 5 * 25; ++w) text += " word";
        text += ".\n\n";
    }
    testing::writeBytes(doc, text);
    std::string err;
    // A size that is not supported must fail with a message listing those that are, not fall back
    // to a default.
    EXPECT_NE(runTool({doc, "-f", "pdf", "--whole-doc", "--page-size", "a5"}, &err), 0);
    EXPECT_NE(err.find("unknown page size 'a5' (supported: a4, letter)"), std::string::npos) << err;
    for (const char* paper : {"a4", "letter"}) {
        ASSERT_EQ(runTool({doc, "-f", "pdf", "--whole-doc", "--page-size", paper}, &err), 0) << err;
        const std::string pdf = testing::readBytes(tmp.path("assets/note.pdf"));
        EXPECT_NE(pdf.find("https://e.test/"), std::string::npos);
        // The link's visible text is "script", so the word could come into the file only through
        // the address. The same holds for "other.md", whose text is "file".
        EXPECT_EQ(pdf.find("javascript"), std::string::npos);
        EXPECT_EQ(pdf.find("other.md"), std::string::npos);
        // The searches above need no tool; only the page sizes and the extracted text do.
        if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) continue;
        // Prints the size of every page and folds equal lines into one. The comparison below can
        // match only if all pages have the same size.
        const std::string sizes = output("pdfinfo -f 1 -l 999 '" + tmp.path("assets/note.pdf") +
                                         "' | grep '^Page .*size:' | sed 's/.*size: *//' | sort -u");
        EXPECT_EQ(sizes, std::string(paper) == "a4" ? "595 x 842 pts (A4)\n" : "612 x 792 pts (letter)\n");
        const std::string words = output("pdftotext '" + tmp.path("assets/note.pdf") + "' -");
        // Goes on for as long as the source has a paragraph with this number, so no separate count
        // has to be kept.
        for (int i = 0; text.find("Paragraph" + std::to_string(i) + " ") != std::string::npos; ++i) {
            // The trailing space keeps "Paragraph1 " from matching "Paragraph10 ".
            std::string mark = "Paragraph" + std::to_string(i) + " ";
            size_t at = words.find(mark);
            EXPECT_NE(at, std::string::npos) << mark;
            // Looks again just behind the first hit, which would find a paragraph repeated across
            // a page break. If there was no first hit, npos + 1 wraps to 0 and the search finds
            // nothing again, so a missing paragraph is reported once.
            EXPECT_EQ(words.find(mark, at + 1), std::string::npos) << mark << " twice";
        }
    }
}

} // namespace
} // namespace tarlo
