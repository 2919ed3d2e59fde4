/*
 * Turns a double into text in two stages: the specifier is parsed into a Spec, then the magnitude
 * is printed with snprintf and dressed up. The sign stays apart from the digits until the end, so
 * trimming and grouping see only the number itself. Prefix, body and suffix are joined last,
 * because padding may have to go between them. Nothing is shared between calls, and a refused
 * specifier or a non-finite value gives nullopt.
 */
#include "engine/text/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarlo {

namespace {

// A type of 0 means none was given, and an empty precision differs from an explicit 0: both are
// filled in later by formatNumber.
struct Spec {
    char fill = ' ', align = '>', sign = '-', symbol = 0, type = 0;
    bool zero = false, comma = false, trim = false;
    int width = 0;
    std::optional<int> precision;
};

bool isAlign(char c) {
    return c == '<' || c == '>' || c == '^' || c == '=';
}

std::optional<Spec> readSpec(std::string_view s) {
    Spec spec;
    size_t i = 0;
    // Leaves out untouched and returns false when no digit stands at i. Capping at 1000 on every
    // step keeps long digit runs from overflowing int.
    auto digits = [&](int& out) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        out = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') out = std::min(out * 10 + (s[i++] - '0'), 1000);
        return true;
    };
    // The two-character form is tried first, so an align character can itself be the fill: "<<8"
    // fills with '<'.
    if (s.size() >= 2 && isAlign(s[1])) {
        spec.fill = s[0];
        spec.align = s[1];
        i = 2;
    } else if (!s.empty() && isAlign(s[0])) {
        spec.align = s[0];
        i = 1;
    }
    if (i < s.size() && (s[i] == '-' || s[i] == '+' || s[i] == '(' || s[i] == ' ')) spec.sign = s[i++];
    if (i < s.size() && (s[i] == '$' || s[i] == '#')) spec.symbol = s[i++];
    // The first zero is taken as the flag, not as part of the width: "08" means zero padding to
    // width 8.
    if (i < s.size() && s[i] == '0') {
        spec.zero = true;
        ++i;
    }
    digits(spec.width);
    if (i < s.size() && s[i] == ',') {
        spec.comma = true;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        int p = 0;
        if (!digits(p)) return std::nullopt;
        spec.precision = p;
    }
    if (i < s.size() && s[i] == '~') {
        spec.trim = true;
        ++i;
    }
    if (i < s.size()) spec.type = s[i++];
    if (i != s.size()) return std::nullopt;
    if (spec.type && std::string_view("efgrs%pd").find(spec.type) == std::string_view::npos)
        return std::nullopt;
    return spec;
}

// The largest finite double has 309 integer digits, so with a point and 20 decimals it needs 330
// characters and fits the buffer.
std::string printed(const char* format, int precision, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

// Trailing zeros after a decimal point removed, and the point with them.
std::string trimmed(std::string text) {
    // The exponent is set aside so its zeros survive: "1.500e+20" becomes "1.5e+20". Without a
    // point nothing is removed, so "100" stays.
    const size_t exponent = text.find('e');
    std::string tail = exponent == std::string::npos ? "" : text.substr(exponent);
    std::string body = exponent == std::string::npos ? text : text.substr(0, exponent);
    if (body.find('.') != std::string::npos) {
        while (!body.empty() && body.back() == '0') body.pop_back();
        if (!body.empty() && body.back() == '.') body.pop_back();
    }
    return body + tail;
}

// An exponent as the page writes it: "e+5", "e-7", never a padded "e+05".
std::string plainExponent(std::string text) {
    const size_t e = text.find('e');
    if (e == std::string::npos || e + 2 >= text.size()) return text;
    // Starts after the 'e' and its sign, and leaves the last digit alone, so "e+00" becomes "e+0".
    size_t at = e + 2;
    while (at + 1 < text.size() && text[at] == '0') text.erase(at, 1);
    return text;
}

// A comma goes before a digit when the count of digits left is a multiple of three: 1234567 gets
// them at six and three left, giving 1,234,567.
std::string grouped(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

std::optional<std::string> formatNumber(double value, std::string_view spec) {
    // Read literally, the last 0 of "$0,0" would land in the type field and be refused.
    const bool dollarsGrouped = spec == "$0,0";
    const std::optional<Spec> read = readSpec(dollarsGrouped ? std::string_view("$,") : spec);
    if (!read) return std::nullopt;
    Spec s = *read;
    if (!std::isfinite(value)) return std::nullopt;
    if (!s.type) {
        if (!s.precision) s.precision = 12;
        s.trim = true;
        s.type = 'g';
    }
    // For these types precision counts significant digits, which must be at least one; for the
    // others it counts decimals.
    const bool significant = s.type == 'g' || s.type == 'r' || s.type == 'p' || s.type == 's';
    const int p = !s.precision  ? 6
                  : significant ? std::clamp(*s.precision, 1, 21)
                                : std::clamp(*s.precision, 0, 20);
    const bool negative = value < 0 || (value == 0 && std::signbit(value));
    const double x = std::abs(value);
    std::string body, suffix;
    switch (s.type) {
    case 'f': body = printed("%.*f", p, x); break;
    case 'e': body = plainExponent(printed("%.*e", p, x)); break;
    // The # flag keeps the trailing zeros %g drops, so 1.5 at three digits stays 1.50 unless
    // trimming is asked for.
    case 'g': body = plainExponent(printed("%#.*g", p, x)); break;
    case 'r':
        // Decimals follow from the magnitude: 0.01234 at three digits has exponent -2, so 3 - 1 +
        // 2 = 4 decimals give 0.0123. Zero is handled apart because log10(0) is minus infinity,
        // which can't be cast to int.
        body = printed("%.*f", std::max(0, p - 1 - (x > 0 ? static_cast<int>(std::floor(std::log10(x))) : 0)),
                       x);
        break;
    case '%': body = printed("%.*f", p, x * 100), suffix = "%"; break;
    case 'p': {
        // Scaled first, so the digits counted are those shown: 0.1234 at two digits becomes 12%.
        const double y = x * 100;
        body = printed("%.*f", std::max(0, p - 1 - (y > 0 ? static_cast<int>(std::floor(std::log10(y))) : 0)),
                       y);
        suffix = "%";
        break;
    }
    // std::round takes halves away from zero, so 2.5 gives 3; printf alone usually rounds an exact
    // half to even.
    case 'd': body = printed("%.*f", 0, std::round(x)); break;
    case 's': {
        static constexpr const char* prefixes[] = {"y", "z", "a", "f", "p", "n", "\u00b5", "m", "",
                                                   "k", "M", "G", "T", "P", "E", "Z",      "Y"};
        // Index 8 is the empty prefix. 1500 gives e = 1, is scaled to 1.5 and at three digits
        // reads 1.50k. The clamp keeps e + 8 inside the table for extreme values.
        const int e = x > 0 ? std::clamp(static_cast<int>(std::floor(std::log10(x) / 3)), -8, 8) : 0;
        const double scaled = x / std::pow(10.0, 3 * e);
        body = printed(
            "%.*f", std::max(0, p - 1 - (scaled > 0 ? static_cast<int>(std::floor(std::log10(scaled))) : 0)),
            scaled);
        suffix = prefixes[e + 8];
        break;
    }
    }
    if (s.trim) body = trimmed(body);
    // A value that rounds to zero shows no minus.
    const bool shownNegative = negative && body.find_first_of("123456789") != std::string::npos;
    if (s.comma) {
        // Only the integer digits are grouped; decimals and exponent are put back as they were.
        const size_t end = body.find_first_of(".e");
        body = grouped(body.substr(0, end)) + (end == std::string::npos ? "" : body.substr(end));
    }
    std::string prefix = shownNegative   ? (s.sign == '(' ? "(" : "-")
                         : s.sign == '+' ? "+"
                         : s.sign == ' ' ? " "
                                         : "";
    if (s.symbol == '$') prefix += "$";
    if (shownNegative && s.sign == '(') suffix += ")";
    std::string out = prefix + body + suffix;
    const size_t length = out.size();
    // Zero padding overrides the alignment and goes after the sign, so -5 at width 6 is -00005.
    // Centring puts the odd fill character on the right.
    if (s.width > 0 && length < static_cast<size_t>(s.width)) {
        const size_t pad = static_cast<size_t>(s.width) - length;
        if (s.zero)
            out = prefix + std::string(pad, '0') + body + suffix;
        else if (s.align == '<')
            out += std::string(pad, s.fill);
        else if (s.align == '^')
            out = std::string(pad / 2, s.fill) + out + std::string(pad - pad / 2, s.fill);
        else if (s.align == '=')
            out = prefix + std::string(pad, s.fill) + body + suffix;
        else
            out = std::string(pad, s.fill) + out;
    }
    return out;
}

} // namespace tarlo
