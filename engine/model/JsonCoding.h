#pragma once
// Strict JSON coding shared by every record family: required keys must be present and non-null,
// optional keys are written only when present and read as absent when missing or null, unknown
// enumeration strings fail, and no non-finite number is ever written.

#include "engine/model/Boxed.h"
#include "engine/model/HeapOptional.h"
#include "engine/text/Json.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace tarlo {

// Throws JsonError with the message.
[[noreturn]] void jsonFail(const std::string& message);
// Throws unless j is an object; what names the record in the message.
void expectJsonObject(const Json& j, const char* what);

// Enumerations with string values: `rawValues(E)` (found by ADL) lists them in case order.
template <class E>
concept RawValued = std::is_enum_v<E> && requires(E e) {
    { rawValues(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

// The string value of a case.
template <RawValued E> std::string_view rawValue(E e) {
    return rawValues(E{})[static_cast<size_t>(e)];
}

// The case with the exact string value, or nothing.
template <RawValued E> std::optional<E> fromRawValue(std::string_view s) {
    auto values = rawValues(E{});
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == s) return static_cast<E>(i);
    return std::nullopt;
}

// Every case in declaration order.
template <RawValued E> std::vector<E> allCases() {
    std::vector<E> cases;
    for (size_t i = 0; i < rawValues(E{}).size(); ++i) cases.push_back(static_cast<E>(i));
    return cases;
}

// Declares an enumeration's string values and its JSON coding (non-template, so nlohmann's
// integer coding of enumerations never applies).
#define TARLO_RAW_VALUES(E, ...)                                                                             \
    inline std::span<const std::string_view> rawValues(E) {                                                  \
        static constexpr std::string_view table[] = {__VA_ARGS__};                                           \
        return table;                                                                                        \
    }                                                                                                        \
    inline void to_json(Json& j, E e) {                                                                      \
        j = std::string(rawValue(e));                                                                        \
    }                                                                                                        \
    inline void from_json(const Json& j, E& e) {                                                             \
        e = decodeJson<E>(j);                                                                                \
    }

namespace detail {
template <class T> inline constexpr bool isVector = false;
template <class T> inline constexpr bool isVector<std::vector<T>> = true;
template <class T> inline constexpr bool isSet = false;
template <class T> inline constexpr bool isSet<std::set<T>> = true;
template <class T> inline constexpr bool isOptional = false;
template <class T> inline constexpr bool isOptional<std::optional<T>> = true;
template <class T> inline constexpr bool isOptional<HeapOptional<T>> = true;
template <class T> inline constexpr bool isOptional<SharedOptional<T>> = true;
} // namespace detail

int64_t decodeJsonInt64(const Json& j);
// Any JSON number; non-finite values fail.
double decodeJsonDouble(const Json& j);
std::string_view decodeJsonString(const Json& j);
bool decodeJsonBool(const Json& j);
// Throws unless value is finite.
Json encodeJsonDouble(double value);

// Strict decoding of one value: exact JSON types, integral numbers for integers.
template <class T> T decodeJson(const Json& j) {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::string(decodeJsonString(j));
    } else if constexpr (std::is_same_v<T, bool>) {
        return decodeJsonBool(j);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return decodeJsonInt64(j);
    } else if constexpr (std::is_same_v<T, double>) {
        return decodeJsonDouble(j);
    } else if constexpr (detail::isOptional<T>) {
        if (j.is_null()) return T{};
        return T{decodeJson<typename T::value_type>(j)};
    } else if constexpr (detail::isVector<T> || detail::isSet<T>) {
        if (!j.is_array()) jsonFail("expected an array");
        T out;
        if constexpr (detail::isVector<T>) out.reserve(j.size());
        for (const Json& e : j) out.insert(out.end(), decodeJson<typename T::value_type>(e));
        return out;
    } else if constexpr (RawValued<T>) {
        auto e = fromRawValue<T>(decodeJsonString(j));
        if (!e) jsonFail("unknown value \"" + j.get<std::string>() + "\"");
        return *e;
    } else {
        T value{};
        from_json(j, value);
        return value;
    }
}

// Encoding of one value; a non-finite number throws JsonError.
template <class T> Json encodeJson(const T& v) {
    if constexpr (std::is_same_v<T, double>) {
        return encodeJsonDouble(v);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, int64_t>) {
        return Json(v);
    } else if constexpr (detail::isOptional<T>) {
        return v ? encodeJson(*v) : Json(nullptr);
    } else if constexpr (detail::isVector<T> || detail::isSet<T>) {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(v.size());
        for (const auto& e : v) array.push_back(encodeJson(e));
        return array;
    } else {
        Json j;
        to_json(j, v);
        return j;
    }
}

// Reads a required key: missing or null fails.
template <class T> T requiredField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) jsonFail(std::string("missing key \"") + key + "\"");
    return decodeJson<T>(*it);
}

// Reads an optional key: missing or null is absent; a non-finite number is absent too.
template <class T> std::optional<T> optionalField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if constexpr (std::is_same_v<T, double>)
        if (it->is_number() && !std::isfinite(it->get<double>())) return std::nullopt;
    return decodeJson<T>(*it);
}

// Appends a key that the object does not hold yet (records write each field once, in order).
void appendJsonMember(Json& object, const char* key, Json&& value);

// Writes a key (appended, so keys keep the order they are written in).
template <class T> void setField(Json& object, const char* key, const T& value) {
    appendJsonMember(object, key, encodeJson(value));
}

// Writes a key only when the value is present (and, for numbers, finite).
template <class T> void setOptionalField(Json& object, const char* key, const std::optional<T>& value) {
    if (!value) return;
    if constexpr (std::is_same_v<T, double>)
        if (!std::isfinite(*value)) return;
    appendJsonMember(object, key, encodeJson(*value));
}

// The same for a value kept on the heap (only records are kept there, so no finiteness check).
template <class T, template <class> class Holder>
requires std::is_same_v<Holder<T>, HeapOptional<T>> || std::is_same_v<Holder<T>, SharedOptional<T>>
void setOptionalField(Json& object, const char* key, const Holder<T>& value) {
    static_assert(!std::is_arithmetic_v<T>);
    if (value) appendJsonMember(object, key, encodeJson(*value));
}

// A Boxed is coded as the value it holds.
template <class T> void to_json(Json& j, const Boxed<T>& v) {
    j = encodeJson(*v);
}
template <class T> void from_json(const Json& j, Boxed<T>& v) {
    v = Boxed<T>(decodeJson<std::remove_const_t<T>>(j));
}

// A HeapValue is coded as the value it holds; one read as the default value holds nothing.
template <class T> void to_json(Json& j, const HeapValue<T>& v) {
    j = encodeJson(*v);
}
template <class T> void from_json(const Json& j, HeapValue<T>& v) {
    T value = decodeJson<T>(j);
    if (value == T{})
        v = HeapValue<T>();
    else
        v = std::move(value);
}

// A record lists its fields once, in coding order, in a table; both directions follow from it.
// A std::optional member is written only when present and read as absent when missing or null;
// any other member is required.
template <class R, class M> struct JsonField {
    const char* key;
    M R::*member;

    void encode(Json& out, const R& r) const {
        if constexpr (detail::isOptional<M>)
            setOptionalField(out, key, r.*member);
        else
            setField(out, key, r.*member);
    }
    void decode(const Json& in, R& r) const {
        if constexpr (detail::isOptional<M>)
            r.*member = optionalField<typename M::value_type>(in, key);
        else
            r.*member = requiredField<M>(in, key);
    }
};

// A string that is always written but reads as an earlier field's value when missing or null.
template <class R> struct JsonFieldOr {
    const char* key;
    std::string R::*member;
    std::string R::*fallback;

    void encode(Json& out, const R& r) const { setField(out, key, r.*member); }
    void decode(const Json& in, R& r) const {
        r.*member = optionalField<std::string>(in, key).value_or(r.*fallback);
    }
};

// A member with a coding of its own; read gets the whole object, so it decides what missing means.
template <class R, class M> struct JsonCustomField {
    const char* key;
    M R::*member;
    Json (*write)(const M&);
    M (*read)(const Json& object, const char* key);

    void encode(Json& out, const R& r) const { appendJsonMember(out, key, write(r.*member)); }
    void decode(const Json& in, R& r) const { r.*member = read(in, key); }
};

template <class R, class M> constexpr JsonField<R, M> jsonField(const char* key, M R::*member) {
    return {key, member};
}
template <class R>
constexpr JsonFieldOr<R> jsonFieldOr(const char* key, std::string R::*member, std::string R::*fallback) {
    return {key, member, fallback};
}
template <class R, class M>
constexpr JsonCustomField<R, M> jsonCustomField(const char* key, M R::*member, Json (*write)(const M&),
                                                M (*read)(const Json&, const char*)) {
    return {key, member, write, read};
}

// A record written as a JSON object with one member per field.
template <class R, class... Fields> struct JsonRecord {
    const char* name; // names the record when the value is no object
    std::tuple<Fields...> fields;

    Json encode(const R& r) const {
        Json out = Json::object();
        static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>()).reserve(sizeof...(Fields));
        std::apply([&](const auto&... field) { (field.encode(out, r), ...); }, fields);
        return out;
    }
    // Fields are read in table order, so the first bad one is the one reported.
    void decode(const Json& in, R& r) const {
        expectJsonObject(in, name);
        std::apply([&](const auto&... field) { (field.decode(in, r), ...); }, fields);
    }
};

template <class R, class... Fields>
constexpr JsonRecord<R, Fields...> jsonRecord(const char* name, Fields... fields) {
    return {name, {fields...}};
}

// A record written as a fixed-length array of its members, in order.
template <class R, class... M> struct JsonTuple {
    const char* shapeError; // the message for a value that is no array of that length
    std::tuple<M R::*...> members;

    Json encode(const R& r) const {
        Json out = Json::array();
        out.get_ref<Json::array_t&>().reserve(sizeof...(M));
        std::apply([&](auto... member) { (out.push_back(encodeJson(r.*member)), ...); }, members);
        return out;
    }
    void decode(const Json& in, R& r) const {
        if (!in.is_array() || in.size() != sizeof...(M)) jsonFail(shapeError);
        size_t i = 0;
        std::apply([&](auto... member) { ((r.*member = decodeJson<M>(in[i++])), ...); }, members);
    }
};

template <class R, class... M>
constexpr JsonTuple<R, M...> jsonTuple(const char* shapeError, M R::*... members) {
    return {shapeError, {members...}};
}

// Defines a record's to_json and from_json (declared next to the record) from its table.
#define TARLO_JSON_CODING(Record, table)                                                                     \
    void to_json(Json& j, const Record& v) {                                                                 \
        j = (table).encode(v);                                                                               \
    }                                                                                                        \
    void from_json(const Json& j, Record& v) {                                                               \
        (table).decode(j, v);                                                                                \
    }

} // namespace tarlo
