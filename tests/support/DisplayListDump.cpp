// Prints, as JSON, the primitives the image draws for every diagram of export documents (the
// files `tarlo export-json` writes), in the dark appearance whose colour roles are all distinct.
// Colours are named by their role where one matches, else written as hex; alphas come after "@".
#include "app/diagram/DisplayList.h"
#include "app/diagram/DrawingStyle.h"
#include "app/theme/HexColor.h"
#include "engine/export/TarloExportDocument.h"
#include "engine/text/Json.h"

#include <QGuiApplication>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

using namespace tarlo;

namespace {

std::string colorName(const std::optional<QColor>& color, const Appearance& a) {
    if (!color) return {};
    // The order settles ties, since the first role with the same RGB wins. The edge ink stands
    // last, so it is named edge only when no plain role shares its colour.
    const std::pair<const char*, QColor> roles[] = {
        {"text", a.primary},
        {"secondary", a.secondary},
        {"tertiary", a.tertiary},
        {"bg", a.textBackground},
        {"surface", a.controlBackground},
        {"window", a.windowBackground},
        {"separator", a.separator},
        {"blue", a.accent},
        {"red", a.red},
        {"orange", a.orange},
        {"yellow", a.yellow},
        {"green", a.green},
        {"purple", a.purple},
        {"gray", a.gray},
        {"teal", a.teal},
        {"mint", a.mint},
        {"cyan", a.cyan},
        {"indigo", a.indigo},
        {"pink", a.pink},
        {"brown", a.brown},
        {"edge", inkColor(drawing::Ink::edge, a)},
    };
    std::string name = color->name(QColor::HexRgb).toStdString();
    for (const auto& [role, c] : roles)
        if (c.rgb() == color->rgb()) {
            name = role;
            break;
        }
    std::ostringstream out;
    out << name << '@' << std::round(color->alphaF() * 100) / 100;
    return out.str();
}

// Keeps two decimals, so 12.3456 becomes 12.35 and tiny floating point differences rarely reach
// the output.
double rounded(double v) {
    return std::round(v * 100) / 100;
}

Json primitiveJson(const DrawnPrimitive& d, const Appearance& a) {
    // Indexed by the numeric value of the kind, so the names must stay in the order of
    // DrawnPrimitive::Kind.
    static const char* kinds[] = {"shape", "line", "text", "image"};
    Json j;
    j["k"] = kinds[static_cast<int>(d.kind)];
    j["box"] = {rounded(d.box.x()), rounded(d.box.y()), rounded(d.box.width()), rounded(d.box.height())};
    // Text returns early with its font fields and fill; the loss, stroke, width and dash keys are
    // written for the other kinds only.
    if (d.kind == DrawnPrimitive::Kind::text) {
        j["text"] = d.text.toStdString();
        j["size"] = rounded(d.size);
        j["weight"] = d.weight;
        j["italic"] = d.italic;
        j["fill"] = colorName(d.fill, a);
        return j;
    }
    j["loss"] = rounded(d.loss);
    j["fill"] = colorName(d.fill, a);
    j["stroke"] = colorName(d.stroke, a);
    j["width"] = rounded(d.strokeWidth);
    Json dashes = Json::array();
    for (double v : d.dashes) dashes.push_back(rounded(v));
    j["dash"] = dashes;
    return j;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so this has to be set
    // before that; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TARLO_TESTING", "1");
    QGuiApplication app(argc, argv);
    const Appearance& a = Appearance::of(ColorScheme::dark);
    const TarloTheme theme;
    Json out = Json::array();
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TarloExportDocument document;
        from_json(readJson(text.str()), document);
        Json diagrams = Json::array();
        for (const TarloExportBlock& block : document.blocks) {
            // Other blocks leave no gap, so a position in the inner list counts diagrams, not
            // blocks.
            if (block.type() != TarloExportBlock::BlockType::diagram) continue;
            const LaidOutDiagram& laid = block.diagram()->layout;
            Json list = Json::array();
            for (const DrawnPrimitive& d : recordDiagram(laid, theme, a)) list.push_back(primitiveJson(d, a));
            diagrams.push_back(list);
        }
        out.push_back(diagrams);
    }
    std::cout << writeJson(out) << '\n';
    return 0;
}
