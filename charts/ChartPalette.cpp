#include "charts/ChartPalette.h"

#include <algorithm>
#include <cmath>

namespace tarlo::ChartPalette {

const std::array<QColor, 12>& colors(bool dark) {
    // The desktop's named system colours, in their light and dark variants.
    static const std::array<QColor, 12> light{
        QColor(0x00, 0x7A, 0xFF), QColor(0x34, 0xC7, 0x59), QColor(0xFF, 0x95, 0x00),
        QColor(0xAF, 0x52, 0xDE), QColor(0xFF, 0x2D, 0x55), QColor(0xFF, 0x3B, 0x30),
        QColor(0x30, 0xB0, 0xC7), QColor(0x58, 0x56, 0xD6), QColor(0xFF, 0xCC, 0x00),
        QColor(0xA2, 0x84, 0x5E), QColor(0x00, 0xC7, 0xBE), QColor(0x32, 0xAD, 0xE6)};
    static const std::array<QColor, 12> darkColors{
        QColor(0x0A, 0x84, 0xFF), QColor(0x30, 0xD1, 0x58), QColor(0xFF, 0x9F, 0x0A),
        QColor(0xBF, 0x5A, 0xF2), QColor(0xFF, 0x37, 0x5F), QColor(0xFF, 0x45, 0x3A),
        QColor(0x40, 0xC8, 0xE0), QColor(0x5E, 0x5C, 0xE6), QColor(0xFF, 0xD6, 0x0A),
        QColor(0xAC, 0x8E, 0x68), QColor(0x63, 0xE6, 0xE2), QColor(0x64, 0xD2, 0xFF)};
    return dark ? darkColors : light;
}

QColor color(int64_t index, bool dark) {
    const auto& base = colors(dark);
    if (index < 12) return base[static_cast<size_t>(((index % 12) + 12) % 12)];
    // Later rounds shade the palette, darker and lighter in turn, so no colour comes back; each
    // round starts five hues on, so a round's first colour is unlike the last one before it.
    const int64_t round = index / 12;
    const QColor hue = base[static_cast<size_t>((index % 12 + 5 * round) % 12)];
    const bool darker = round % 2 == 1;
    const double amount = 1 - (darker ? 0.65 : 0.6) *
                                  std::pow(0.75, static_cast<double>(std::min<int64_t>((round - 1) / 2, 64)));
    const double toward = darker ? 0 : 255;
    auto channel = [&](int v) { return static_cast<int>(v + (toward - v) * amount + 0.5); };
    return QColor(channel(hue.red()), channel(hue.green()), channel(hue.blue()));
}

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor inkOn(const QColor& seen) {
    return contrast(QColor(Qt::white), seen) >= 4.5 ? QColor(Qt::white) : QColor(Qt::black);
}

QColor over(const QColor& top, const QColor& below) {
    double t = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * t + below.redF() * (1 - t)),
                            static_cast<float>(top.greenF() * t + below.greenF() * (1 - t)),
                            static_cast<float>(top.blueF() * t + below.blueF() * (1 - t)));
}

QColor readableOn(const QColor& hue, const QColor& ink, std::initializer_list<QColor> belows, double ratio) {
    // Whole percents, as the page mixes them, so both draw the same colour.
    for (int percent = 0; percent <= 100; ++percent) {
        double t = percent / 100.0;
        // Whole channel steps, as the colour is painted.
        auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a * (1 - t) + b * t)); };
        QColor mixed(mix(hue.red(), ink.red()), mix(hue.green(), ink.green()), mix(hue.blue(), ink.blue()));
        if (std::all_of(belows.begin(), belows.end(),
                        [&](const QColor& below) { return contrast(mixed, below) >= ratio; }))
            return mixed;
    }
    return ink;
}

} // namespace tarlo::ChartPalette
