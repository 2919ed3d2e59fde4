/*
 * Supplies the clock and the list behind layout timing; a phase is appended once it has ended, so
 * a nested one comes before the phase around it.
 */
#include "engine/layout/records/LayoutContext.h"

#include <chrono>

namespace tarlo {

uint64_t LayoutTrace::now() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void LayoutTrace::add(const char* name, uint64_t startedAt, uint64_t endedAt) {
    phases_.push_back({name, startedAt, endedAt});
}

} // namespace tarlo
