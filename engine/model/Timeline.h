#pragma once
// The periods of a timeline diagram, each with its events, era and companion-block annotations.

#include "engine/model/Node.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct TimelinePeriod {
    std::string label{};
    std::vector<std::string> events{};
    std::string section{};
    std::optional<std::string> caption{};
    std::optional<Hint> hint{};
    NodeStyle style{};
    // The label, or the label with "#" and a number when the label repeats.
    std::string id{};

    // A period whose id is the given one, or its label when none is given.
    static TimelinePeriod make(std::string label, std::vector<std::string> events = {},
                               std::string section = {}, std::optional<std::string> id = std::nullopt);

    friend bool operator==(const TimelinePeriod&, const TimelinePeriod&) = default;
};

struct TimelineData {
    std::vector<TimelinePeriod> periods{};

    friend bool operator==(const TimelineData&, const TimelineData&) = default;
};

void to_json(Json& j, const TimelinePeriod& p);
void from_json(const Json& j, TimelinePeriod& p);
void to_json(Json& j, const TimelineData& d);
void from_json(const Json& j, TimelineData& d);

} // namespace tarlo
