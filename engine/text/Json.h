#pragma once
// The one JSON writer every file format uses, over nlohmann/json. Objects keep insertion order
// (ordered_json), so records write their fields in declaration order unless keys are sorted.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tarlo {

using Json = nlohmann::ordered_json;

// A JSON text that cannot be written or a value that does not decode.
struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JsonOptions {
    bool pretty = false;      // two-space indent, " : " between key and value
    bool sortedKeys = false;  // object keys in byte order instead of insertion order
    bool escapeSlash = false; // "/" written as "\/"
};

// Writes j; integral doubles carry no fraction (10.0 -> 10). Throws JsonError for NaN/infinity.
std::string writeJson(const Json& j, const JsonOptions& options = {});

// Parses a JSON text; throws JsonError on malformed input.
Json readJson(std::string_view text);

} // namespace tarlo
