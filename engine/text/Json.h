#pragma once
// The one JSON writer every file format uses, over nlohmann/json. Objects keep insertion order
// (ordered_json), so records write their fields in declaration order unless keys are sorted.

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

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
    // DEL and the C1 controls (U+0080 to U+009F) written as \u escapes, for text shown on a
    // terminal, which may act on them.
    bool escapeControls = false;
    int depth = 0; // writeJson, pretty: the nesting the value stands at inside a larger text
};

// Writes j; integral doubles carry no fraction (10.0 -> 10). Throws JsonError for NaN/infinity.
std::string writeJson(const Json& j, const JsonOptions& options = {});

// Parses a JSON text; throws JsonError on malformed input.
Json readJson(std::string_view text);

// Writes on out the text writeJson(readJson(text), options) gives, without building the value, and
// returns the scalar members of the outer value when it is an object (an array or object member
// stands as null). Throws JsonError on malformed input, having written nothing.
Json rewriteJson(std::string_view text, const JsonOptions& options, std::ostream& out);

using JsonKeyFilter = std::function<bool(std::string_view key)>;
using JsonElementSink = std::function<bool(Json& element)>;
// Reads a text that must hold one array, handing each element to `element` as soon as it is
// complete, without the members, at any depth, whose key `keep` refuses; any array below the
// outer one with more than maxArrayLength elements reads as null. A large text is never held whole.
// False as soon as the text turns out not to be an array or `element` returns false; throws
// JsonError on malformed input.
bool readJsonElements(std::string_view text, const JsonKeyFilter& keep, const JsonElementSink& element,
                      size_t maxArrayLength);

} // namespace tarlo
