/*
 * Reads pie slices, the title and the show-data switch, and separately applies the text position
 * setting. Each line is tried as skippable, header, title and then slice, and one that fits none
 * is reported without stopping the rest. Slices keep the order of their lines, and equal labels
 * are not joined.
 */
#include "engine/parse/PieParser.h"

#include "engine/parse/ChartLines.h"
#include "engine/parse/FrontMatterSettings.h"

#include <algorithm>
#include <cmath>

namespace tarlo {

using namespace chartlines;

Diagram PieParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::pie, lines);
    PieData pie;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "pie")) {
            KeywordCursor cursor(t);
            cursor.take("pie");
            // The switch is tried before the title, so «pie showData title Pets» sets both. Other
            // text after the header word is reported, but the line still counts as a header.
            if (cursor.take("showdata")) pie.showData = true;
            if (cursor.take("title "))
                diagram.title = unquote(cursor.rest());
            else if (!cursor.rest().empty())
                reportUnread(reports, i, "`showData` or `title` after `pie`");
            continue;
        }
        if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = unquote(cursor.rest());
            continue;
        }
        // The last colon splits, so a quoted label may hold colons of its own.
        size_t colon = t.rfind(':');
        std::string label =
            colon == std::string::npos ? std::string() : unquote(std::string_view(t).substr(0, colon));
        // A missing colon also ends here, as it gives an empty label. Past this check colon is a
        // real position, which the substr below relies on.
        if (label.empty()) {
            reportUnread(reports, i, "a slice such as `\"Dogs\" : 42`");
            continue;
        }
        auto value = parseDecimal(trim(std::string_view(t).substr(colon + 1)));
        if (!value || *value < 0) {
            reportUnread(reports, i, "a number of zero or more after the colon");
            continue;
        }
        pie.slices.push_back(PieSlice{std::move(label), *value + 0.0}); // + 0.0 turns -0 into 0
    }
    diagram.pie = std::move(pie);
    return diagram;
}

void PieParser::configure(PieData& pie, const std::vector<std::string>& lines) {
    // The finite test comes before the clamp because clamping would let NaN through and turn
    // infinity into an edge value. A finite 1.5 is stored as 1.0.
    for (const auto& [key, value] : frontMatterSettings(lines, "pie"))
        if (auto at = parseDecimal(value); key == "textPosition" && at && std::isfinite(*at))
            pie.textPosition = std::clamp(*at, 0.0, 1.0);
}

} // namespace tarlo
