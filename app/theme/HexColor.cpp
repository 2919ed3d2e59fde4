/*
 * Converts colour text in hex to a QColor and back, and picks a mind map branch's colour from a
 * fixed palette. Parsing does not report errors: text that is not three or six valid characters
 * once outer # signs are stripped becomes mid grey.
 */
#include "app/theme/HexColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tarlo {

namespace {

const QColor kMidGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The standard unsigned reading of six characters: hex digits, optionally after a sign ("+"
// before five digits; "-" only before zeros, since the value must not be negative).
std::optional<unsigned> readSix(std::string_view s) {
    bool negative = false;
    // Reads the first character unchecked, so the text must not be empty; colorFromHex passes
    // exactly six characters.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    unsigned value = 0;
    for (char c : s) {
        int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

} // namespace

QColor colorFromHex(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    while (!text.empty() && text.back() == '#') text.remove_suffix(1);
    std::string digits(text);
    // Doubles each character, so 1af becomes 11aaff. A sign is doubled too: +12 becomes ++1122,
    // whose second plus is no digit, and the result is grey.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return kMidGrey;
    std::optional<unsigned> v = readSix(digits);
    if (!v) return kMidGrey;
    return QColor(static_cast<int>((*v >> 16) & 0xFF), static_cast<int>((*v >> 8) & 0xFF),
                  static_cast<int>(*v & 0xFF));
}

std::string hexString(const QColor& color) {
    QColor c = color.toRgb();
    // Clamping keeps a channel within two hex digits, so the text and its end mark fill the 8
    // bytes exactly. 0.5 gives 80.
    auto channel = [](float f) { return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0)); };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", channel(c.redF()), channel(c.greenF()),
                  channel(c.blueF()));
    return buffer;
}

QColor mindMapBranchColor(std::optional<int> branch, const Appearance& appearance) {
    static const std::array<QColor, 6> palette = {colorFromHex("#E8743B"), colorFromHex("#EAB308"),
                                                  colorFromHex("#E0457B"), colorFromHex("#9333EA"),
                                                  colorFromHex("#2D86E0"), colorFromHex("#159C7B")};
    if (!branch) return appearance.secondary;
    // The second step brings negative remainders into range: branch -1 gives 5, the last colour,
    // and branch 6 starts again at 0.
    return palette[static_cast<size_t>(((*branch % 6) + 6) % 6)];
}

} // namespace tarlo
