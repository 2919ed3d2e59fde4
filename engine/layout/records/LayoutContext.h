#pragma once
// What every kind layout reads besides its diagram: the tunable constants, the text measurer,
// and, when someone asks where the time goes, a trace that times each phase.

#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LayoutConfig.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace tarlo {

// The phases one layout ran, in order, with their steady-clock times.
class LayoutTrace {
  public:
    struct Phase {
        const char* name;   // a string literal
        uint64_t startedAt; // nanoseconds
        uint64_t endedAt;
    };
    // Steady-clock nanoseconds, the clock the phases are timed by.
    static uint64_t now();
    void add(const char* name, uint64_t startedAt, uint64_t endedAt);
    const std::vector<Phase>& phases() const { return phases_; }

  private:
    std::vector<Phase> phases_;
};

struct LayoutContext {
    const LayoutConfig& config;
    const TextMeasuring& measurer;
    LayoutTrace* trace = nullptr; // none: nothing is timed
};

// Runs one phase of a layout and returns what it returns; timed only when the context has a
// trace, so an untraced layout pays nothing for it. name must be a string literal.
template <class Run> decltype(auto) phase(const LayoutContext& context, const char* name, Run&& run) {
    if (!context.trace) return run();
    const uint64_t started = LayoutTrace::now();
    if constexpr (std::is_void_v<decltype(run())>) {
        run();
        context.trace->add(name, started, LayoutTrace::now());
    } else {
        decltype(auto) result = run();
        context.trace->add(name, started, LayoutTrace::now());
        return result;
    }
}

} // namespace tarlo
