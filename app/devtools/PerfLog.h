#pragma once
// Named timed intervals around the app's expensive steps ("parse", "layout", ...), written to
// the logging category "app.tarlo.pointsOfInterest". While the category is disabled nothing is
// formatted. Safe on any thread.

#include <cstdint>
#include <functional>
#include <utility>

namespace tarlo::PerfLog {

struct Interval {
    const char* name = "";  // a string literal
    uint64_t id = 0;        // fresh per interval, so overlapping intervals of one name differ
    uint64_t startedAt = 0; // monotonic nanoseconds
};

// Opens an interval; name must be a string literal.
Interval begin(const char* name);
// Closes it.
void end(const Interval& interval);
// An interval timed elsewhere (a layout's phases, by the steady clock): its begin and end reach
// the sink together, and the log line carries its length.
void record(const char* name, uint64_t startedAt, uint64_t endedAt);
// True while the category or a sink listens: only then is it worth timing the finer steps.
bool enabled();

// Receives every begin and end (name, id, true for begin); tests record with it. Empty: the
// logging category alone. Once setSink returns, the sink it replaced is neither running nor
// called again; a sink must not call setSink itself.
using Sink = std::function<void(const char* name, uint64_t id, bool begin)>;
void setSink(Sink sink);

// A sink installed for the lifetime of this value, so a test that stops early leaves none behind.
class ScopedSink {
  public:
    explicit ScopedSink(Sink sink) { setSink(std::move(sink)); }
    ~ScopedSink() { setSink(nullptr); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;
};

} // namespace tarlo::PerfLog
