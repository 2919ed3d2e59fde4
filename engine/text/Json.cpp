#include "engine/text/Json.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <string_view>
#include <vector>

namespace tarlo {

namespace {

// The text written so far, in one buffer that grows by doubling; each piece is copied in once,
// with no check of room per character. The buffer is never filled with zeros first, and a large
// one grows in place where the allocator can.
class Output {
  public:
    // Small at first: many callers write small values, and growth by doubling stays linear.
    explicit Output(size_t size = 256) { grow(size); }
    // Room for n more bytes; returns where they go. put() then says how many were written.
    char* room(size_t n) {
        if (used_ + n > size_) grow(std::max(2 * size_, used_ + n));
        return text_.get() + used_;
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
    std::string take() const { return std::string(text_.get(), used_); }
    const char* data() const { return text_.get(); }
    size_t size() const { return used_; }
    void truncate(size_t size) { used_ = size; }

  private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    void grow(size_t size) {
        char* grown = static_cast<char*>(std::realloc(text_.get(), size));
        if (!grown) throw std::bad_alloc();
        (void)text_.release();
        text_.reset(grown);
        size_ = size;
    }
    std::unique_ptr<char, Free> text_;
    size_t size_ = 0;
    size_t used_ = 0;
};

// Characters written as they are: everything from the space up but the quote, the backslash and,
// when asked, the slash, DEL and the lead byte of the C1 controls.
bool plain(unsigned char c, const JsonOptions& o) {
    return c >= 0x20 && c != '"' && c != '\\' && !(o.escapeSlash && c == '/') &&
           !(o.escapeControls && (c == 0x7f || c == 0xc2));
}

void writeValidString(Output& out, std::string_view text, const JsonOptions& o) {
    static constexpr char hex[] = "0123456789abcdef";
    // At most six bytes per byte (\u00XX) and the two quotes.
    char* at = out.room(6 * text.size() + 2);
    char* const begin = at;
    *at++ = '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        auto c = static_cast<unsigned char>(ch);
        if (plain(c, o)) {
            *at++ = ch;
            continue;
        }
        if (c == 0xc2) {
            // Valid UTF-8: a C1 control is 0xC2 and its code point's low byte.
            const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (next < 0x80 || next > 0x9f) {
                *at++ = ch;
                continue;
            }
            c = next;
            ++i;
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

void writeString(Output& out, const std::string& s, const JsonOptions& o) {
    // Plain ASCII, nearly every key and label, is valid UTF-8 without decoding it. Invalid UTF-8
    // would make the whole text unreadable; it is written as U+FFFD instead.
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || isValidUtf8(s))
        writeValidString(out, s, o);
    else
        writeValidString(out, toUtf8(toUtf32(s)), o);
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

// Pretty output indents at most this many levels: deeper values line up at the last indent, so a
// deep tree's text grows with its size rather than with its depth times its size.
constexpr int kMaxIndentLevels = 32;

void newline(Output& out, int depth) {
    const size_t n = 1 + static_cast<size_t>(std::min(depth, kMaxIndentLevels)) * 2;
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
    case Json::value_t::string: writeString(out, j.get_ref<const std::string&>(), o); return;
    default: throw JsonError("value cannot be written as JSON");
    }
}

using Member = Json::object_t::value_type;

// One open array or object. The members of every open object stand in one shared table, so that
// no object allocates a list of its own; an array's elements are taken by index.
struct Frame {
    const Json* value;
    bool object;
    size_t first; // where its members start in the table, or 0 for an array
    size_t next;  // the next member (in the table) or element to write
    size_t end;
};

// Iterative, so that deeply nested values cannot exhaust the stack.
void write(Output& out, const Json& root, const JsonOptions& o) {
    std::vector<Frame> stack;
    std::vector<const Member*> members;
    auto open = [&](const Json& j) {
        if (j.is_array()) {
            out.push('[');
            stack.push_back({&j, false, 0, 0, j.size()});
        } else if (j.is_object()) {
            const size_t first = members.size();
            for (const Member& member : j.get_ref<const Json::object_t&>()) members.push_back(&member);
            if (o.sortedKeys)
                std::sort(members.begin() + static_cast<std::ptrdiff_t>(first), members.end(),
                          [](const Member* a, const Member* b) { return a->first < b->first; });
            out.push('{');
            stack.push_back({&j, true, first, first, members.size()});
        } else {
            writeScalar(out, j, o);
        }
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const int depth = static_cast<int>(stack.size()) + o.depth;
        if (top.next == top.end) {
            if (o.pretty && top.first != top.end) newline(out, depth - 1);
            out.push(top.object ? '}' : ']');
            if (top.object) members.resize(top.first);
            stack.pop_back();
            continue;
        }
        const size_t at = top.next++;
        if (at > top.first) out.push(',');
        if (o.pretty) newline(out, depth);
        if (top.object) {
            const Member& member = *members[at];
            writeString(out, member.first, o);
            out.append(o.pretty ? std::string_view(" : ") : std::string_view(":"));
            open(member.second); // may invalidate top
        } else {
            open(top.value->get_ref<const Json::array_t&>()[at]); // may invalidate top
        }
    }
}

} // namespace

std::string writeJson(const Json& j, const JsonOptions& options) {
    Output out;
    write(out, j, options);
    return out.take();
}

namespace {

// Builds the value as the library's own reader does, in linear time. The library checks every key
// against the keys before it as it goes; here the members of each open object wait in one shared
// table, compared as they come only while the object is small, and the repeated keys of a large
// one are found once, when it ends. A key that comes again keeps its first place and takes the
// last value, as the library does. Iterative like the library's parser, so deep nesting cannot
// exhaust the stack. It can drop the members a caller does not read and hand over the elements of
// the outer array one by one, so that a large text is never held whole.
class Reader {
  public:
    Reader(Json& root, const JsonKeyFilter* keep, const JsonElementSink* element, size_t maxArray)
        : root_(root), keep_(keep), element_(element), maxArray_(maxArray) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
    bool key(std::string& k) {
        if (skip_) return true;
        if (keep_ && !(*keep_)(k)) {
            skip_ = 1;
            return true;
        }
        Open& o = open_.back();
        const size_t n = keys_.size() - o.keys;
        if (n < kCompared)
            for (size_t i = 0; i < n; ++i)
                if (keys_[o.keys + i] == k) {
                    o.slot = o.values + i;
                    return true;
                }
        keys_.push_back(std::move(k));
        o.slot = kAppend;
        return true;
    }
    bool start_object(std::size_t) {
        if (skip_ || full()) return descend();
        if (element_ && open_.empty()) return false; // not an array
        open_.push_back({values_.size(), keys_.size(), kAppend});
        return true;
    }
    bool start_array(std::size_t) {
        if (skip_ || full()) return descend();
        open_.push_back({values_.size(), kArray, kAppend});
        return true;
    }
    bool end_array() {
        if (skip_) return endSkipped();
        const size_t first = open_.back().values;
        const bool tooLong = open_.back().tooLong;
        open_.pop_back();
        if (tooLong) {
            values_.resize(first);
            return put(Json(nullptr));
        }
        Json array(Json::value_t::array);
        auto& elements = array.get_ref<Json::array_t&>();
        elements.reserve(values_.size() - first);
        std::move(values_.begin() + diff(first), values_.end(), std::back_inserter(elements));
        values_.resize(first);
        return put(std::move(array));
    }
    bool end_object() {
        if (skip_) return endSkipped();
        const Open o = open_.back();
        open_.pop_back();
        const size_t n = values_.size() - o.values;
        Json object(Json::value_t::object);
        auto& members = object.get_ref<Json::object_t&>();
        if (n <= kCompared) {
            // Told apart as they came.
            members.reserve(n);
            for (size_t i = 0; i < n; ++i)
                members.emplace_back(std::move(keys_[o.keys + i]), std::move(values_[o.values + i]));
        } else {
            members.reserve(findRepeats(o.keys, n));
            for (size_t i = 0; i < n; ++i) {
                Json& value = values_[o.values + i];
                if (firstOf_[i] == i) {
                    place_[i] = members.size();
                    members.emplace_back(std::move(keys_[o.keys + i]), std::move(value));
                } else {
                    // By position: the map's own operator[] looks a key up.
                    (members.begin() + diff(place_[firstOf_[i]]))->second = std::move(value);
                }
            }
        }
        values_.resize(o.values);
        keys_.resize(o.keys);
        return put(std::move(object));
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw JsonError(e.what());
    }

  private:
    static constexpr size_t kArray = SIZE_MAX;
    static constexpr size_t kAppend = SIZE_MAX;
    // Keys of an object up to this many members are compared with the ones before them as they
    // come; past it they are appended and the repeats found by hashing at the object's end.
    static constexpr size_t kCompared = 16;
    struct Open {
        size_t values;        // where its elements or member values start in values_
        size_t keys;          // where its keys start in keys_, or kArray
        size_t slot;          // where the value of the key just read goes in values_, or kAppend
        bool tooLong = false; // an array that had more elements than it may keep
    };

    // Whether the next value is an element past what the innermost array may keep: it is dropped,
    // and the array reads as null.
    bool full() {
        if (open_.empty() || open_.back().keys != kArray || values_.size() - open_.back().values < maxArray_)
            return false;
        open_.back().tooLong = true;
        return true;
    }

    static std::ptrdiff_t diff(size_t n) { return static_cast<std::ptrdiff_t>(n); }

    // Fills firstOf_[i] with the index of the first member whose key is that of member i, for the
    // n members whose keys start at keys_[first]; returns how many distinct keys there are.
    size_t findRepeats(size_t first, size_t n) {
        firstOf_.resize(n);
        place_.resize(n);
        // Open addressing in a table at most half full, built once per object.
        size_t size = 1;
        while (size < 2 * n) size <<= 1;
        const size_t mask = size - 1;
        constexpr size_t kEmpty = SIZE_MAX;
        slots_.assign(size, kEmpty);
        std::hash<std::string_view> hash;
        auto keyAt = [&](size_t i) -> std::string_view { return keys_[first + i]; };
        size_t unique = 0;
        for (size_t i = 0; i < n; ++i) {
            const std::string_view key = keyAt(i);
            size_t at = hash(key) & mask;
            while (slots_[at] != kEmpty && keyAt(slots_[at]) != key) at = (at + 1) & mask;
            if (slots_[at] == kEmpty) {
                slots_[at] = i;
                ++unique;
            }
            firstOf_[i] = slots_[at];
        }
        return unique;
    }

    // An array or object inside a dropped value, or the dropped value itself.
    bool descend() {
        skip_ = std::max<size_t>(skip_, 1) + 1;
        return true;
    }
    // Its end; the dropped value ends with the outermost.
    bool endSkipped() {
        if (--skip_ == 1) skip_ = 0;
        return true;
    }

    // A finished value goes to the root, to the caller as an element of the outer array, or waits
    // in the table of the array or object around it.
    bool put(Json&& v) {
        if (skip_ || full()) {
            if (skip_ == 1) skip_ = 0; // the dropped value was this scalar
            return true;
        }
        if (open_.empty()) {
            // Read element by element, the outer value must be an array.
            const bool array = v.is_array();
            root_ = std::move(v);
            return !element_ || array;
        }
        if (element_ && open_.size() == 1) return (*element_)(v);
        Open& o = open_.back();
        if (o.slot != kAppend) {
            values_[o.slot] = std::move(v);
            o.slot = kAppend;
        } else {
            values_.push_back(std::move(v));
        }
        return true;
    }

    Json& root_;
    const JsonKeyFilter* keep_;
    const JsonElementSink* element_;
    size_t maxArray_; // elements an array below the outer one may keep
    // 0, or while a refused member's value is read: 1 until it starts, then 1 + its open depth.
    size_t skip_ = 0;
    std::vector<Open> open_;
    std::vector<Json> values_;      // the elements and member values of every open array and object
    std::vector<std::string> keys_; // the keys of every open object, in step with its values
    std::vector<size_t> firstOf_;   // scratch of findRepeats, per member of the object ending
    std::vector<size_t> place_;     // per first occurrence, its index among the object's members
    std::vector<size_t> slots_;     // the hash table of findRepeats
};

// Writes a text as writeJson(readJson(text)) does, straight from the parser's events, without
// building the value: arrays are written as they come; an object's member values are written in
// place, then, when it ends, put in their order with their keys (a repeated key keeps its first
// place and takes the last value, as the reader does).
class Rewriter {
  public:
    // Room for about what a text becomes, pretty, at once; what is not written is never touched.
    Rewriter(const JsonOptions& o, size_t textSize) : o_(o), out_(2 * textSize + 256) {}

    bool null() { return scalar("null", Json(nullptr)); }
    bool boolean(bool v) { return scalar(v ? "true" : "false", Json(v)); }
    bool number_integer(Json::number_integer_t v) {
        outerMember(Json(v));
        before();
        writeNumber(out_, v);
        return after();
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        outerMember(Json(v));
        before();
        writeNumber(out_, v);
        return after();
    }
    bool number_float(Json::number_float_t v, const std::string&) {
        outerMember(Json(v));
        before();
        writeDouble(out_, v);
        return after();
    }
    bool string(std::string& v) {
        outerMember(Json(v));
        before();
        writeString(out_, v, o_);
        return after();
    }
    bool binary(Json::binary_t&) { throw JsonError("value cannot be written as JSON"); }
    bool key(std::string& k) {
        members_.push_back({std::move(k), out_.size(), out_.size()});
        return true;
    }
    bool start_object(std::size_t) { return start('{', true); }
    bool start_array(std::size_t) { return start('[', false); }
    bool end_array() {
        const Open array = open_.back();
        open_.pop_back();
        if (o_.pretty && array.count) newline(out_, static_cast<int>(open_.size()));
        out_.push(']');
        return after();
    }
    bool end_object() {
        const Open object = open_.back();
        const int depth = static_cast<int>(open_.size());
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(object.members);
        // By key, and in the order given among equal keys (values start further on): the first of
        // each run of one key gives the place, the last the value.
        std::sort(first, members_.end(), [](const Member& a, const Member& b) {
            return a.key < b.key || (a.key == b.key && a.begin < b.begin);
        });
        kept_.clear();
        size_t place = 0;
        for (auto it = first; it != members_.end(); ++it) {
            if (it == first || it[-1].key != it->key) place = it->begin;
            if (it + 1 == members_.end() || it[1].key != it->key) kept_.push_back({&*it, place});
        }
        if (!o_.sortedKeys)
            std::sort(kept_.begin(), kept_.end(),
                      [](const Kept& a, const Kept& b) { return a.place < b.place; });
        if (depth == 1) {
            // The outer object is not put together again: its pieces are written out as they stand.
            pieces_.push_back({0, object.start});
            for (size_t i = 0; i < kept_.size(); ++i) {
                const size_t at = out_.size();
                writeKey(i, *kept_[i].member, depth);
                pieces_.push_back({at, out_.size() - at});
                pieces_.push_back({kept_[i].member->begin, kept_[i].member->end - kept_[i].member->begin});
            }
            const size_t at = out_.size();
            if (o_.pretty && !kept_.empty()) newline(out_, depth - 1);
            out_.push('}');
            pieces_.push_back({at, out_.size() - at});
        } else {
            scratch_.assign(out_.data() + object.start, out_.size() - object.start);
            out_.truncate(object.start);
            for (size_t i = 0; i < kept_.size(); ++i) {
                const Member& m = *kept_[i].member;
                writeKey(i, m, depth);
                out_.append(scratch_.data() + (m.begin - object.start), m.end - m.begin);
            }
            if (o_.pretty && !kept_.empty()) newline(out_, depth - 1);
            out_.push('}');
        }
        members_.resize(object.members);
        open_.pop_back();
        return after();
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw JsonError(e.what());
    }

    // The outer object's scalar members; an array or object member stands as null.
    Json& outerMembers() { return outer_; }

    // Writes the text read, once the whole of it has read well.
    void writeTo(std::ostream& sink) const {
        if (pieces_.empty()) {
            sink.write(out_.data(), static_cast<std::streamsize>(out_.size()));
            return;
        }
        for (const auto& [at, size] : pieces_)
            sink.write(out_.data() + at, static_cast<std::streamsize>(size));
    }

  private:
    struct Open {
        bool object;
        size_t start;   // where its contents start in the text
        size_t members; // where its members start in members_
        size_t count = 0;
    };
    struct Member {
        std::string key;
        size_t begin, end; // its value in the text
    };
    struct Kept {
        const Member* member;
        size_t place; // where the key first came
    };

    // A value that is a member of the outer object: the last given counts, as when read.
    void outerMember(Json value) {
        if (open_.size() == 1 && open_.back().object) outer_[members_.back().key] = std::move(value);
    }
    void writeKey(size_t i, const Member& m, int depth) {
        if (i) out_.push(',');
        if (o_.pretty) newline(out_, depth);
        writeString(out_, m.key, o_);
        out_.append(o_.pretty ? std::string_view(" : ") : std::string_view(":"));
    }
    bool scalar(std::string_view text, Json value) {
        outerMember(std::move(value));
        before();
        out_.append(text);
        return after();
    }
    bool start(char bracket, bool object) {
        outerMember(Json(nullptr));
        before();
        out_.push(bracket);
        open_.push_back({object, out_.size(), members_.size()});
        return true;
    }
    // An element's separator and line; a member's are written when its object ends.
    void before() {
        if (open_.empty() || open_.back().object) return;
        if (open_.back().count++) out_.push(',');
        if (o_.pretty) newline(out_, static_cast<int>(open_.size()));
    }
    bool after() {
        if (!open_.empty() && open_.back().object) members_.back().end = out_.size();
        return true;
    }

    const JsonOptions& o_;
    Output out_;
    std::vector<Open> open_;
    std::vector<Member> members_; // the members of every open object
    std::vector<Kept> kept_;
    std::string scratch_;
    // Where the outer object's text stands in out_, piece by piece, in order.
    std::vector<std::pair<size_t, size_t>> pieces_;
    Json outer_ = Json::object();
};

template <class Handler> bool parseWith(std::string_view text, Handler& handler) {
    try {
        return Json::sax_parse(text.begin(), text.end(), &handler);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
}

} // namespace

Json readJson(std::string_view text) {
    Json root;
    Reader reader(root, nullptr, nullptr, SIZE_MAX);
    parseWith(text, reader);
    return root;
}

Json rewriteJson(std::string_view text, const JsonOptions& options, std::ostream& out) {
    Rewriter rewriter(options, text.size());
    parseWith(text, rewriter);
    rewriter.writeTo(out);
    return std::move(rewriter.outerMembers());
}

bool readJsonElements(std::string_view text, const JsonKeyFilter& keep, const JsonElementSink& element,
                      size_t maxArrayLength) {
    Json root;
    Reader reader(root, &keep, &element, maxArrayLength);
    return parseWith(text, reader);
}

} // namespace tarlo
