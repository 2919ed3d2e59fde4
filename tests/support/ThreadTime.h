#pragma once
// Processor time for tests that bound how work grows: other work on a loaded machine does not
// count, as it does in wall time.
#include <ctime>

namespace tarlo::testing {

// The processor time of the calling thread, in seconds.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace tarlo::testing
