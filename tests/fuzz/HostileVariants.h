#pragma once
// What a careless or hostile document adds to any text: other line endings, and directive
// numbers at and past every range (huge, tiny, not finite, not quite numbers), chosen by bytes
// of the fuzz input so that the fuzzer explores them.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/model/DiagramLimits.h"
#include "engine/model/DocBlock.h"

namespace tarlo::fuzz {

inline constexpr const char* kNumberTexts[] = {"0",        "-0",
                                               "1e308",    "-1e308",
                                               "1e7",      "-10000001",
                                               "1e-320",   "nan",
                                               "inf",      "-infinity",
                                               "0x1p1023", "1e400",
                                               "1.5e",     "",
                                               "12px",     "9007199254740993",
                                               "-2.5e-3",  "+5",
                                               ".",        "0x",
                                               "1e7.",     "99999999999999999999999"};

inline std::string_view numberText(uint64_t seed) {
    return kNumberTexts[seed % (sizeof kNumberTexts / sizeof kNumberTexts[0])];
}

// choice 1: every line feed a lone carriage return; 2: every line feed a CR LF pair; else as is.
inline std::string withLineEndings(std::string_view text, unsigned choice) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\n' && choice % 3 == 1)
            out += '\r';
        else if (c == '\n' && choice % 3 == 2)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// The text with a placement block and a positioned prose run after it, their numbers picked by
// seed: they annotate the text's last diagram, if it has one.
inline std::string withDirectiveNumbers(std::string_view text, uint64_t seed) {
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return numberText(seed >> 33);
    };
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "```tarlo\n";
    out += "pos A x=" + std::string(next()) + " y=" + std::string(next()) + "\n";
    out += "card x=" + std::string(next()) + " y=" + std::string(next()) + "\n";
    out += "labelpos A->B: " + std::string(next()) + "\n";
    out += "tablewidths " + std::string(next()) + " " + std::string(next()) + "\n";
    out += "```\n\n<!-- tarlo: pos x=" + std::string(next()) + " y=" + std::string(next()) + " -->\nText\n";
    return out;
}

inline bool saneOrAbsent(const std::optional<Point>& p) {
    return !p || (isSaneCoordinate(p->x) && isSaneCoordinate(p->y));
}

// No stored place read from a document lies outside the canvas.
inline bool placesAreSane(const std::vector<DocBlock>& blocks) {
    for (const DocBlock& block : blocks) {
        if (!saneOrAbsent(block.position())) return false;
        if (const Diagram* d = block.diagram()) {
            for (const Node& n : d->nodes)
                if (!saneOrAbsent(n.position)) return false;
            for (const Group& g : d->groups)
                if (!saneOrAbsent(g.position)) return false;
        }
    }
    return true;
}

} // namespace tarlo::fuzz
