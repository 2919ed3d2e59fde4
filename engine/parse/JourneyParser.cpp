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

// A step line; problem tells what of it could not be read (the step is kept all the same).
std::optional<RawStep> readStep(std::string_view t, const std::string& section, std::string& problem) {
    std::vector<std::string> pieces;
    for (std::string_view piece : split(t, ':', false)) pieces.push_back(trim(piece));
    if (pieces[0].empty()) return std::nullopt;
    if (pieces.size() < 2) pieces.emplace_back();
    RawStep step{pieces[0], 0, {}, section};
    auto score = parseInt64(pieces[1]);
    if (!score || *score < 1 || *score > 5)
        problem = "a score from 1 to 5 after the task, such as `Make tea: 5: Me`";
    if (pieces.size() > 3) problem = "one score and one list of actors, such as `Make tea: 5: Me, Cat`";
    step.score = std::clamp<int64_t>(score.value_or(0), 0, 7);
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

Diagram JourneyParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::journey, lines);
    std::vector<RawStep> raw;
    std::string section;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "journey")) continue;
        KeywordCursor cursor(t);
        if (cursor.take("title ")) {
            diagram.title = cursor.rest();
        } else if (cursor.take("section ")) {
            section = cursor.rest();
        } else if (std::string problem; auto step = readStep(t, section, problem)) {
            if (!problem.empty()) reportReadInPart(reports, i, std::move(problem));
            raw.push_back(std::move(*step));
        } else {
            reportUnread(reports, i, "a task with its score and actors, such as `Make tea: 5: Me, Cat`");
        }
    }
    diagram.journey = JourneyData{makeSteps(std::move(raw))};
    return diagram;
}

} // namespace tarlo
