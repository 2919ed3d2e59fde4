/*
 * Turns a scanned document into a list of strings, in block order, that a test can compare in one
 * step, and rewrites text with CRLF line ends.
 */
#pragma once
// A compact, readable form of a scanned document for table-driven expectations.

#include <string>
#include <vector>

#include "engine/model/TarloDocument.h"
#include "engine/text/Text.h"

namespace tarlo::testing {

// One line per block: "prose 3 [pos 10,-5.5]: text", "diagram 7 table", "image 9 alt|src".
inline std::vector<std::string> summarize(const TarloDocument& doc) {
    std::vector<std::string> out;
    for (const DocBlock& block : doc.blocks) {
        if (const auto* p = block.prose()) {
            std::string s = "prose " + std::to_string(p->line);
            // A position is written only if the prose has one, so blocks without it keep the short
            // form.
            if (p->position) s += " pos " + formatNumber(p->position->x) + "," + formatNumber(p->position->y);
            out.push_back(s + ": " + p->text.str());
        } else if (const auto* d = block.diagram()) {
            out.push_back("diagram " + std::to_string(d->bodyStartLine) + " " +
                          std::string(rawValue(d->kind)) +
                          (d->unsupportedKeyword ? " " + *d->unsupportedKeyword : ""));
        } else if (const auto* i = block.image()) {
            out.push_back("image " + std::to_string(i->line) + " " + i->alt + "|" + i->src);
        }
    }
    return out;
}

// Puts a carriage return before each newline without looking at what precedes it, so the text
// passed in should have plain newlines: `\r\n` would become `\r\r\n`.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace tarlo::testing
