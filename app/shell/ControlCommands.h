#pragma once
// The app's answers to remote-control requests: one JSON request line in, one compact JSON
// reply line out, run on the main thread.

#include "app/shell/WindowAgent.h"
#include "engine/text/Json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarlo::ControlCommands {

// A command that cannot be done; its message becomes the reply's "error". The message is kept
// whole: what() would end it at a NUL the request carried.
struct ControlFailure : std::runtime_error {
    explicit ControlFailure(const std::string& message) : std::runtime_error(message), message(message) {}
    std::string message;
};

// A request's string member; none when it is missing or not a string.
std::optional<std::string> stringField(const Json& request, const char* key);
// The reply of a command that cannot be done.
Json failure(const std::string& message);

// Answers one request line; never throws.
std::string handle(std::string_view request, WindowAgentRegistry& agents);

// The fields of a successful "state" reply for agent but its diagrams and comments, and those
// as JSON arrays (none while no document is open).
Json stateReply(const WindowAgent& agent);
std::optional<std::string> diagramsText(const WindowAgent& agent);
std::optional<std::string> commentsText(const WindowAgent& agent);

// Runs "goto" with argument a: the success fields; throws ControlFailure.
Json gotoDocument(const std::string& a, WindowAgent& agent);

} // namespace tarlo::ControlCommands
