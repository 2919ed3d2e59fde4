/*
 * Supplies the non-template half of the JSON coding: the scalar decoders that decodeJson
 * dispatches to, the finite-only number encoder, and the append beneath setField. Each decoder
 * tests the JSON type before reading, so nothing is coerced. Failed checks go through jsonFail and
 * reach callers as JsonError.
 */
#include "engine/model/JsonCoding.h"

#include <limits>

namespace tarlo {

void jsonFail(const std::string& message) {
    throw JsonError(message);
}

void expectJsonObject(const Json& j, const char* what) {
    if (!j.is_object()) jsonFail(std::string("expected an object for ") + what);
}

int64_t decodeJsonInt64(const Json& j) {
    // Must come before the signed test: is_number_integer also holds for unsigned values, and
    // reading 9223372036854775808 as int64_t would wrap to a negative number.
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) jsonFail("integer out of range");
        return int64_t(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        // An integral float (3.0) is the same number; fractions and out-of-range values are not.
        double d = j.get<double>();
        // The upper bound is strict because 2^63 is one past the largest int64_t.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return int64_t(d);
    }
    jsonFail("expected an integer");
}

double decodeJsonDouble(const Json& j) {
    if (!j.is_number()) jsonFail("expected a number");
    double d = j.get<double>();
    if (!std::isfinite(d)) jsonFail("expected a finite number");
    return d;
}

// The view points into the string held by j, so j must outlive it unchanged.
std::string_view decodeJsonString(const Json& j) {
    if (!j.is_string()) jsonFail("expected a string");
    return j.get_ref<const std::string&>();
}

bool decodeJsonBool(const Json& j) {
    if (!j.is_boolean()) jsonFail("expected a boolean");
    return j.get<bool>();
}

void appendJsonMember(Json& object, const char* key, Json&& value) {
    if (object.is_null()) object = Json::object();
    // The underlying vector skips ordered_map's linear search for an existing key.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(key, std::move(value));
}

Json encodeJsonDouble(double value) {
    if (!std::isfinite(value)) jsonFail("a non-finite number has no JSON form");
    return Json(value);
}

} // namespace tarlo
