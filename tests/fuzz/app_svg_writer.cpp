// Fuzzes the SVG writer: the input is drawn as text straight onto an SVG, and, when it is UTF-8,
// becomes a diagram's title, node labels and edge label drawn as an SVG. Every document must be
// well-formed XML holding only the elements the writer makes: no label may end its text or open
// an element of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include <QPainter>
#include <QXmlStreamReader>

#include "app/diagram/DiagramExport.h"
#include "app/diagram/VectorWriter.h"
#include "app/draw/DrawCommands.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

using namespace tarlo;

namespace {

void check(const QByteArray& svg) {
    static const std::set<QString> kWritten = {"svg", "g", "path", "text", "clipPath", "image"};
    QXmlStreamReader reader(svg);
    int roots = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        if (!kWritten.contains(reader.name().toString())) std::abort();
        if (reader.name() == QLatin1String("svg")) ++roots;
    }
    if (reader.hasError() || roots != 1) std::abort();
}

// Quotes and line breaks would end the label in the source; the rest goes in as it came.
std::string label(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '"' || c == '\n' || c == '\r' ? ' ' : c;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (RenderCLI::ensureGuiApplication(), true);
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const QString drawn = QString::fromUtf8(text.data(), static_cast<qsizetype>(size));
    check(paintSvg(QSize(240, 80), [&](QPainter& p) {
        p.setClipRect(QRectF(4, 4, 200, 60));
        p.drawText(QPointF(8, 40), drawn);
    }));
    if (!isValidUtf8(text)) return 0; // the tool refuses such files before parsing
    const std::string l = label(text);
    const std::string doc = "```mermaid\n---\ntitle: " + l + "\n---\nflowchart LR\n  a[\"" + l +
                            "\"] -->|\"" + l + "\"| b[\"" + l + "\"]\n```\n";
    for (const Diagram& d : Tarlo::parse(doc).diagrams()) {
        try {
            check(DiagramExport::renderVector(d, TarloTheme{}, ColorScheme::light, 1, OutputFormat::svg, ""));
        } catch (const ExportError&) {}
    }
    return 0;
}
