#pragma once
// For tests whose outside writes land in one piece, at once, and that look at the buffer right
// after: the buffer need not wait for the file to settle first. Restores the wait when it goes.
#include "app/document/DocumentWriteChain.h"

namespace tarlo::testing {

struct OnePieceWrites {
    OnePieceWrites() { DocumentQuiet::setIntervalMs(0); }
    ~OnePieceWrites() { DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs); }
    OnePieceWrites(const OnePieceWrites&) = delete;
    OnePieceWrites& operator=(const OnePieceWrites&) = delete;
};

} // namespace tarlo::testing
