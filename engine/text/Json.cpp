#include "engine/text/Json.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tarlo {

namespace {

// Characters written as they are: everything from the space up but the quote, the backslash and,
// when asked, the slash.
bool plain(unsigned char c, bool escapeSlash) {
    return c >= 0x20 && c != '"' && c != '\\' && !(escapeSlash && c == '/');
}

void writeString(std::string& out, const std::string& s, bool escapeSlash) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Invalid UTF-8 would make the whole text unreadable; it is written as U+FFFD instead.
    std::string repaired;
    if (!isValidUtf8(s)) repaired = toUtf8(toUtf32(s));
    const std::string& text = repaired.empty() ? s : repaired;
    const char* data = text.data();
    const size_t size = text.size();
    size_t run = 0; // start of the plain characters not yet written
    for (size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (plain(c, escapeSlash)) continue;
        out.append(data + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += "\\/"; break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(data + run, size - run);
    out.push_back('"');
}

template <typename Number> void writeInteger(std::string& out, Number v) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, end);
}

void writeDouble(std::string& out, double v) {
    if (!std::isfinite(v)) throw JsonError("a number that is not finite cannot be written as JSON");
    char buffer[64];
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(v));
        out.append(buffer, end);
        return;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, end);
}

void newline(std::string& out, int depth) {
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

void writeScalar(std::string& out, const Json& j, const JsonOptions& o) {
    switch (j.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: writeInteger(out, j.get<int64_t>()); return;
    case Json::value_t::number_unsigned: writeInteger(out, j.get<uint64_t>()); return;
    case Json::value_t::number_float: writeDouble(out, j.get<double>()); return;
    case Json::value_t::string: writeString(out, j.get_ref<const std::string&>(), o.escapeSlash); return;
    default: throw JsonError("value cannot be written as JSON");
    }
}

// One open array or object. The members of every open object stand in one shared table, from
// first to the table's end, so that no object allocates a list of its own.
struct Frame {
    const Json* value;
    size_t first; // where its members start in the table
    size_t next;  // the next member to write, as an index into the table
};

// Iterative, so that deeply nested values cannot exhaust the stack.
void write(std::string& out, const Json& root, const JsonOptions& o) {
    std::vector<Frame> stack;
    std::vector<Json::const_iterator> members;
    auto open = [&](const Json& j) {
        if (!j.is_array() && !j.is_object()) {
            writeScalar(out, j, o);
            return;
        }
        const size_t first = members.size();
        for (auto it = j.begin(); it != j.end(); ++it) members.push_back(it);
        if (j.is_object() && o.sortedKeys)
            std::sort(members.begin() + static_cast<std::ptrdiff_t>(first), members.end(),
                      [](const auto& a, const auto& b) { return a.key() < b.key(); });
        out.push_back(j.is_array() ? '[' : '{');
        stack.push_back({&j, first, first});
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        int depth = static_cast<int>(stack.size());
        bool isArray = top.value->is_array();
        if (top.next == members.size()) {
            if (o.pretty && top.first != members.size()) newline(out, depth - 1);
            out.push_back(isArray ? ']' : '}');
            members.resize(top.first);
            stack.pop_back();
            continue;
        }
        auto it = members[top.next];
        if (top.next++ > top.first) out.push_back(',');
        if (o.pretty) newline(out, depth);
        if (!isArray) {
            writeString(out, it.key(), o.escapeSlash);
            out += o.pretty ? " : " : ":";
        }
        open(it.value()); // may invalidate top
    }
}

} // namespace

std::string writeJson(const Json& j, const JsonOptions& options) {
    std::string out;
    // Most documents fit at once; larger ones grow the buffer a few times.
    out.reserve(size_t{1} << 16);
    write(out, j, options);
    return out;
}

Json readJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
}

} // namespace tarlo
