#include "engine/parse/TimelineParser.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/RegexCache.h"

namespace tarlo {
namespace {

using namespace chartlines;

struct RawPeriod {
    std::string label;
    std::vector<std::string> events;
    std::string section;
};

// Entity codes decoded and each "<br>" made the given text: events wrap and take a line feed
// there; the one-line titles of periods and sections take a space.
std::string readText(std::string_view text, std::string_view lineBreak) {
    const std::string broken =
        RegexCache::replace("\\s*<br\\s*/?>\\s*", true, text,
                            [&](const std::vector<std::string>&) { return std::string(lineBreak); });
    return decodeEntityCodes(broken);
}

// Non-empty trimmed pieces between colons.
std::vector<std::string> splitSegments(std::string_view text) {
    std::vector<std::string> segments;
    for (std::string_view piece : split(text, ':')) {
        std::string segment = trim(readText(piece, "\n"));
        if (!segment.empty()) segments.push_back(std::move(segment));
    }
    return segments;
}

// A repeated label gets "#" and the smallest number from its count upwards that is neither a
// label anywhere in the timeline nor an id given before.
std::vector<TimelinePeriod> makePeriods(std::vector<RawPeriod> raw) {
    std::set<std::string> taken;
    for (const RawPeriod& period : raw) taken.insert(period.label);
    std::map<std::string, std::pair<int64_t, int64_t>> seen; // label -> (count, last number used)
    std::vector<TimelinePeriod> periods;
    periods.reserve(raw.size());
    for (RawPeriod& period : raw) {
        auto& [count, last] = seen[period.label];
        ++count;
        std::string id = period.label;
        if (count > 1) {
            // Numbers below the last one used were all taken then and still are.
            int64_t k = std::max({count, int64_t(2), last + 1});
            while (taken.count(period.label + "#" + std::to_string(k))) ++k;
            last = k;
            id = period.label + "#" + std::to_string(k);
        }
        taken.insert(id);
        periods.push_back(TimelinePeriod::make(std::move(period.label), std::move(period.events),
                                               std::move(period.section), std::move(id)));
    }
    return periods;
}

} // namespace

Diagram TimelineParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::timeline, lines);
    std::vector<RawPeriod> raw;
    std::string section;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "timeline")) continue;
        KeywordCursor cursor(t);
        if (cursor.take("title ")) {
            diagram.title = cursor.rest();
        } else if (cursor.take("section ")) {
            section = readText(cursor.rest(), " ");
        } else if (startsWith(t, ":")) {
            auto segments = splitSegments(std::string_view(t).substr(1));
            if (raw.empty() || segments.empty())
                reportUnread(reports, i,
                             raw.empty() ? "a time period before its events, such as `2004 : Facebook`"
                                         : "an event after the colon");
            else
                raw.back().events.insert(raw.back().events.end(), segments.begin(), segments.end());
        } else {
            auto segments = splitSegments(t);
            if (segments.empty()) {
                reportUnread(reports, i, "a time period and its events, such as `2004 : Facebook`");
                continue;
            }
            std::replace(segments[0].begin(), segments[0].end(), '\n', ' ');
            RawPeriod period{std::move(segments[0]), {}, section};
            period.events.assign(std::make_move_iterator(segments.begin() + 1),
                                 std::make_move_iterator(segments.end()));
            raw.push_back(std::move(period));
        }
    }
    diagram.timeline = TimelineData{makePeriods(std::move(raw))};
    return diagram;
}

} // namespace tarlo
