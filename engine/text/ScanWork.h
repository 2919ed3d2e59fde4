#pragma once
// A count of the characters the readers' scans pass over on this thread: the line scanner, the
// character index and every regular-expression search add what they examine. Tests compare it
// across input sizes to show that a reader's cost grows with its input, not with its square.

#include <cstddef>

namespace tarlo::scanwork {

inline thread_local size_t counted = 0;

inline void add(size_t characters) {
    counted += characters;
}

// What this thread's scans have passed over so far.
inline size_t total() {
    return counted;
}

} // namespace tarlo::scanwork
