// Fuzzes the whole document parse: the stateless facade, then an incremental parser fed the
// input, a copy with one line edited, and the input again, which must reuse every diagram; then
// the input with other line endings and with directive numbers past every range, parsed and
// linted, where no stored place may lie outside the canvas.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "HostileVariants.h"
#include "engine/Tarlo.h"
#include "engine/parse/IncrementalParser.h"

using namespace tarlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TarloDocument stateless = Tarlo::parse(text);

    IncrementalParser parser;
    TarloDocument first = parser.parse(text);
    std::string edited(text);
    edited.insert(edited.find('\n') == std::string::npos ? edited.size() : edited.find('\n'), "x");
    parser.parse(edited);
    TarloDocument again = parser.parse(text);

    // The cache must hand back the same diagrams in the same places as a fresh scan.
    if (stateless.blocks.size() != first.blocks.size() || first.blocks.size() != again.blocks.size())
        std::abort();
    for (size_t i = 0; i < first.blocks.size(); ++i) {
        const Diagram* a = first.blocks[i].diagram();
        const Diagram* b = again.blocks[i].diagram();
        const Diagram* s = stateless.blocks[i].diagram();
        if (!a != !b || !a != !s) std::abort();
        if (a && (a->bodyStartLine != b->bodyStartLine || a->rawSource != s->rawSource)) std::abort();
    }
    for (const Diagram& d : again.diagrams())
        for (const Node& node : d.nodes)
            (void)Tarlo::sourceLines(SourceTarget{SourceTarget::Node{node.id}}, d);

    uint64_t seed = size ? data[size - 1] * 131ULL + data[0] : 0;
    std::string varied = fuzz::withDirectiveNumbers(fuzz::withLineEndings(text, unsigned(seed)), seed);
    TarloDocument hostile = Tarlo::parse(varied);
    if (!fuzz::placesAreSane(hostile.blocks) || !fuzz::placesAreSane(stateless.blocks)) std::abort();
    (void)Tarlo::lint(varied, std::nullopt);
    return 0;
}
