#include "engine/text/Json.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tarlo {

namespace {

void writeString(std::string& out, const std::string& s, bool escapeSlash) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Invalid UTF-8 would make the whole text unreadable; it is written as U+FFFD instead.
    const std::string& text = isValidUtf8(s) ? s : toUtf8(toUtf32(s));
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/':
            if (escapeSlash) out.push_back('\\');
            out.push_back('/');
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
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
    case Json::value_t::number_integer: out += std::to_string(j.get<int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(j.get<uint64_t>()); return;
    case Json::value_t::number_float: writeDouble(out, j.get<double>()); return;
    case Json::value_t::string: writeString(out, j.get_ref<const std::string&>(), o.escapeSlash); return;
    default: throw JsonError("value cannot be written as JSON");
    }
}

// One open array or object; objects keep their (possibly sorted) member order.
struct Frame {
    const Json* value;
    std::vector<Json::const_iterator> members;
    size_t next = 0;
};

// Iterative, so that deeply nested values cannot exhaust the stack.
void write(std::string& out, const Json& root, const JsonOptions& o) {
    std::vector<Frame> stack;
    auto open = [&](const Json& j) {
        if (!j.is_array() && !j.is_object()) {
            writeScalar(out, j, o);
            return;
        }
        Frame frame{&j, {}, 0};
        frame.members.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) frame.members.push_back(it);
        if (j.is_object() && o.sortedKeys)
            std::sort(frame.members.begin(), frame.members.end(),
                      [](auto a, auto b) { return a.key() < b.key(); });
        out.push_back(j.is_array() ? '[' : '{');
        stack.push_back(std::move(frame));
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        int depth = static_cast<int>(stack.size());
        bool isArray = top.value->is_array();
        if (top.next == top.members.size()) {
            if (o.pretty && !top.members.empty()) newline(out, depth - 1);
            out.push_back(isArray ? ']' : '}');
            stack.pop_back();
            continue;
        }
        auto it = top.members[top.next];
        if (top.next++ > 0) out.push_back(',');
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
