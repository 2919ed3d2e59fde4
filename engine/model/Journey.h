#pragma once
// The steps of a user-journey diagram.

#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct JourneyStep {
    std::string label{};
    int64_t score = 0;
    std::vector<std::string> actors{};
    std::string section{};
    std::optional<std::string> caption{};
    std::optional<Hint> hint{};
    NodeStyle style{};
    // The label, or the label with "#" and a number for later steps with the same label.
    std::string id{};

    // A step whose id is the given one, or its label when none is given.
    static JourneyStep make(std::string label, int64_t score = 0, std::vector<std::string> actors = {},
                            std::string section = {}, std::optional<std::string> id = std::nullopt);

    friend bool operator==(const JourneyStep&, const JourneyStep&) = default;
};

struct JourneyData {
    std::vector<JourneyStep> steps{};

    friend bool operator==(const JourneyData&, const JourneyData&) = default;
};

void to_json(Json& j, const JourneyStep& s);
void from_json(const Json& j, JourneyStep& s);
void to_json(Json& j, const JourneyData& d);
void from_json(const Json& j, JourneyData& d);

} // namespace tarlo
