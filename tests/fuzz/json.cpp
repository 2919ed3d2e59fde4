// Fuzzes the JSON reader against the library's own parser: both accept the same texts and read
// them to the same value, rewriting a text gives what writing its value gives, and reading an
// array element by element, keeping every member, hands over exactly the elements of the whole
// read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/Json.h"

using namespace tarlo;

namespace {

// The written form, or nothing for a value the writer refuses (a number out of range).
std::optional<std::string> written(const Json& j) {
    try {
        return writeJson(j);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<Json> ours;
    try {
        ours = readJson(text);
    } catch (const JsonError&) {}
    std::optional<Json> theirs;
    try {
        theirs = Json::parse(text);
    } catch (const Json::exception&) {}
    if (ours.has_value() != theirs.has_value()) std::abort();
    // Rewriting from the parser's events accepts the same texts and writes what writing the value
    // read writes.
    for (const JsonOptions& options :
         {JsonOptions{}, JsonOptions{.pretty = true, .sortedKeys = true, .escapeControls = true}}) {
        std::ostringstream rewritten;
        bool read = true;
        try {
            rewriteJson(text, options, rewritten);
        } catch (const JsonError&) {
            read = false;
        }
        if (read != ours.has_value()) std::abort();
        if (read && rewritten.str() != writeJson(*ours, options)) std::abort();
    }
    if (!ours) return 0;
    if (written(*ours) != written(*theirs)) std::abort();

    if (!ours->is_array()) return 0;
    std::vector<std::string> elements;
    auto keepAll = [](std::string_view) { return true; };
    auto take = [&](Json& element) {
        elements.push_back(written(element).value_or("?"));
        return true;
    };
    if (!readJsonElements(text, keepAll, take, size + 1)) std::abort();
    if (elements.size() != ours->size()) std::abort();
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i] != written((*ours)[i]).value_or("?")) std::abort();
    return 0;
}
