#include "engine/text/Json.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace tarlo {

namespace {

// The text written so far, in one buffer that grows by doubling; each piece is copied in once,
// with no check of room per character.
class Output {
  public:
    Output() { grow(size_t{1} << 16); }
    // Room for n more bytes; returns where they go. put() then says how many were written.
    char* room(size_t n) {
        if (used_ + n > text_.size()) grow(std::max(2 * text_.size(), used_ + n));
        return text_.data() + used_;
    }
    void put(size_t n) { used_ += n; }
    void append(const char* data, size_t n) {
        std::copy_n(data, n, room(n));
        used_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void push(char c) {
        *room(1) = c;
        ++used_;
    }
    std::string take() {
        text_.resize(used_);
        return std::move(text_);
    }

  private:
    void grow(size_t size) { text_.resize(size); }
    std::string text_;
    size_t used_ = 0;
};

// Characters written as they are: everything from the space up but the quote, the backslash and,
// when asked, the slash.
bool plain(unsigned char c, bool escapeSlash) {
    return c >= 0x20 && c != '"' && c != '\\' && !(escapeSlash && c == '/');
}

void writeValidString(Output& out, std::string_view text, bool escapeSlash) {
    static constexpr char hex[] = "0123456789abcdef";
    // At most six bytes per byte (\u00XX) and the two quotes.
    char* at = out.room(6 * text.size() + 2);
    char* const begin = at;
    *at++ = '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (plain(c, escapeSlash)) {
            *at++ = ch;
            continue;
        }
        *at++ = '\\';
        switch (c) {
        case '"': *at++ = '"'; break;
        case '\\': *at++ = '\\'; break;
        case '\b': *at++ = 'b'; break;
        case '\f': *at++ = 'f'; break;
        case '\n': *at++ = 'n'; break;
        case '\r': *at++ = 'r'; break;
        case '\t': *at++ = 't'; break;
        case '/': *at++ = '/'; break;
        default:
            *at++ = 'u';
            *at++ = '0';
            *at++ = '0';
            *at++ = hex[c >> 4];
            *at++ = hex[c & 0xF];
        }
    }
    *at++ = '"';
    out.put(static_cast<size_t>(at - begin));
}

void writeString(Output& out, const std::string& s, bool escapeSlash) {
    // Plain ASCII, nearly every key and label, is valid UTF-8 without decoding it. Invalid UTF-8
    // would make the whole text unreadable; it is written as U+FFFD instead.
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || isValidUtf8(s))
        writeValidString(out, s, escapeSlash);
    else
        writeValidString(out, toUtf8(toUtf32(s)), escapeSlash);
}

template <typename Number> void writeNumber(Output& out, Number v) {
    char* at = out.room(64);
    auto [end, ec] = std::to_chars(at, at + 64, v);
    out.put(static_cast<size_t>(end - at));
}

void writeDouble(Output& out, double v) {
    if (!std::isfinite(v)) throw JsonError("a number that is not finite cannot be written as JSON");
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
        writeNumber(out, static_cast<int64_t>(v));
    else
        writeNumber(out, v);
}

void newline(Output& out, int depth) {
    const size_t n = 1 + static_cast<size_t>(depth) * 2;
    char* at = out.room(n);
    at[0] = '\n';
    std::fill_n(at + 1, n - 1, ' ');
    out.put(n);
}

void writeScalar(Output& out, const Json& j, const JsonOptions& o) {
    switch (j.type()) {
    case Json::value_t::null: out.append("null"); return;
    case Json::value_t::boolean: out.append(j.get<bool>() ? "true" : "false"); return;
    case Json::value_t::number_integer: writeNumber(out, j.get<int64_t>()); return;
    case Json::value_t::number_unsigned: writeNumber(out, j.get<uint64_t>()); return;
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
void write(Output& out, const Json& root, const JsonOptions& o) {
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
        out.push(j.is_array() ? '[' : '{');
        stack.push_back({&j, first, first});
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        int depth = static_cast<int>(stack.size());
        bool isArray = top.value->is_array();
        if (top.next == members.size()) {
            if (o.pretty && top.first != members.size()) newline(out, depth - 1);
            out.push(isArray ? ']' : '}');
            members.resize(top.first);
            stack.pop_back();
            continue;
        }
        auto it = members[top.next];
        if (top.next++ > top.first) out.push(',');
        if (o.pretty) newline(out, depth);
        if (!isArray) {
            writeString(out, it.key(), o.escapeSlash);
            out.append(o.pretty ? std::string_view(" : ") : std::string_view(":"));
        }
        open(it.value()); // may invalidate top
    }
}

} // namespace

std::string writeJson(const Json& j, const JsonOptions& options) {
    Output out;
    write(out, j, options);
    return out.take();
}

namespace {

// Builds the value as the library's own reader does, but appends each object member in declaration
// order without looking every key up among the ones before it: a large object read member by
// member costs linear time. A key that comes again replaces the value in its first place, as the
// library does; objects past a few members find their keys through an index.
class Reader {
  public:
    explicit Reader(Json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(std::move(v)); }
    bool start_object(std::size_t) {
        open_.push_back({place(Json::object()), {}});
        return true;
    }
    bool key(std::string& k) {
        Open& o = open_.back();
        Members& members = o.value->get_ref<Json::object_t&>();
        if (members.size() < kIndexed) {
            for (auto& m : members)
                if (m.first == k) return member(&m.second);
        } else {
            if (o.index.empty())
                for (size_t i = 0; i < members.size(); ++i) o.index.emplace(members[i].first, i);
            if (auto it = o.index.find(k); it != o.index.end()) return member(&members[it->second].second);
            o.index.emplace(k, members.size());
        }
        members.emplace_back(std::move(k), Json());
        return member(&members.back().second);
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back({place(Json::array()), {}});
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw JsonError(e.what());
    }

  private:
    // The members as the plain list they are stored in.
    using Members = std::vector<std::pair<const std::string, Json>>;
    static constexpr size_t kIndexed = 16;
    struct Open {
        Json* value;
        std::unordered_map<std::string, size_t> index; // key to member, once the object is large
    };

    bool member(Json* slot) {
        slot_ = slot;
        return true;
    }
    template <class V> bool put(V&& v) {
        place(Json(std::forward<V>(v)));
        return true;
    }
    // Where a new value goes: the root, the next array element, or the member just named.
    Json* place(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& container = *open_.back().value;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }

    Json& root_;
    std::vector<Open> open_;
    Json* slot_ = nullptr;
};

} // namespace

Json readJson(std::string_view text) {
    Json root;
    Reader reader(root);
    try {
        Json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
    return root;
}

} // namespace tarlo
