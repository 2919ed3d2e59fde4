#include "engine/parse/JourneyParser.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/parse/ChartLines.h"

namespace tarlo {
namespace {

using namespace chartlines;

struct RawStep {
    std::string label;
    int64_t score = 0;
    std::vector<std::string> actors;
    std::string section;
};

std::optional<RawStep> readStep(std::string_view t, const std::string& section) {
    std::vector<std::string> pieces;
    for (std::string_view piece : split(t, ':', false)) pieces.push_back(trim(piece));
    if (pieces[0].empty()) return std::nullopt;
    RawStep step{pieces[0], 0, {}, section};
    if (pieces.size() >= 2 && !pieces[1].empty())
        step.score = std::clamp<int64_t>(parseInt64(pieces[1]).value_or(0), 0, 7);
    if (pieces.size() >= 3) {
        for (std::string_view part : split(pieces[2], ',')) {
            std::string actor = trim(part);
            if (!actor.empty()) step.actors.push_back(std::move(actor));
        }
    }
    return step;
}

// The first step with a label keeps it as id; later ones get "#" and the smallest number from
// their count upwards that is neither a label of the journey nor an id given before.
std::vector<JourneyStep> makeSteps(std::vector<RawStep> raw) {
    std::set<std::string> taken, given;
    for (const RawStep& step : raw) taken.insert(step.label);
    std::map<std::string, std::pair<int64_t, int64_t>> seen; // label -> (count, last number used)
    std::vector<JourneyStep> steps;
    steps.reserve(raw.size());
    for (RawStep& step : raw) {
        auto& [count, last] = seen[step.label];
        ++count;
        std::string id = step.label;
        if (count > 1 || given.count(step.label)) {
            // Numbers below the last one used were all taken then and still are.
            int64_t n = std::max({count < 3 ? int64_t(2) : count, last + 1});
            while (taken.count(step.label + "#" + std::to_string(n))) ++n;
            last = n;
            id = step.label + "#" + std::to_string(n);
        }
        given.insert(id);
        taken.insert(id);
        steps.push_back(JourneyStep::make(std::move(step.label), step.score, std::move(step.actors),
                                          std::move(step.section), std::move(id)));
    }
    return steps;
}

} // namespace

Diagram JourneyParser::parse(const std::vector<std::string>& lines, LineReports* /*reports*/) {
    Diagram diagram = blankDiagram(DiagramKind::journey, lines);
    std::vector<RawStep> raw;
    std::string section;
    SkippedLines skipped;
    for (const std::string& line : lines) {
        std::string t = trim(line);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "journey")) continue;
        KeywordCursor cursor(t);
        if (cursor.take("title ")) {
            diagram.title = cursor.rest();
        } else if (cursor.take("section ")) {
            section = cursor.rest();
        } else if (auto step = readStep(t, section)) {
            raw.push_back(std::move(*step));
        }
    }
    diagram.journey = JourneyData{makeSteps(std::move(raw))};
    return diagram;
}

} // namespace tarlo
