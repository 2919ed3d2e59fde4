// Every reader on one long line: its cost, counted in characters scanned, grows with the line,
// not with its square.
#include "../support/LongLines.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/ScanWork.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

size_t readingCost(const std::vector<std::string>& body) {
    const size_t before = scanwork::total();
    (void)parseDiagramBody(body);
    (void)lineReports(body);
    return scanwork::total() - before;
}

TEST(LongLineCost, EveryReaderIsLinearOnOneLongLine) {
    constexpr size_t kHalf = 512 * 1024, kWhole = 1024 * 1024;
    for (const auto& [name, body] : longlines::longBodies()) {
        SCOPED_TRACE(name);
        const size_t half = readingCost(body(kHalf));
        const size_t whole = readingCost(body(kWhole));
        // Twice the line costs about twice as much (a quadratic reader costs four times), and
        // every character is passed over a bounded number of times.
        EXPECT_LE(whole, half * 5 / 2 + 4096) << "half " << half << ", whole " << whole;
        EXPECT_LE(whole, 64 * kWhole) << "whole " << whole;
    }
}

} // namespace
} // namespace tarlo
