#include "app/devtools/PerfLog.h"

#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace tarlo::PerfLog {

namespace {

Q_LOGGING_CATEGORY(pointsOfInterest, "app.tarlo.pointsOfInterest", QtWarningMsg)

std::atomic<uint64_t> nextId{1};
// Held shared while a sink runs, so setSink returns only once the old sink has finished: a
// test's sink may capture its own stack frame, which is gone soon after it resets the sink.
std::shared_mutex sinkMutex;
std::shared_ptr<const Sink> currentSink;
std::atomic<bool> hasSink{false};

uint64_t now() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void notify(const char* name, uint64_t id, bool isBegin) {
    if (hasSink.load(std::memory_order_acquire)) {
        std::shared_lock lock(sinkMutex);
        if (currentSink) (*currentSink)(name, id, isBegin);
    }
}

void announce(const char* name, uint64_t id, bool isBegin) {
    notify(name, id, isBegin);
    // The macro tests the category first, so a disabled category formats nothing.
    qCDebug(pointsOfInterest, "%s %s %llu", isBegin ? "begin" : "end", name,
            static_cast<unsigned long long>(id));
}

} // namespace

Interval begin(const char* name) {
    Interval interval{name, nextId.fetch_add(1, std::memory_order_relaxed), 0};
    announce(name, interval.id, true);
    interval.startedAt = now();
    return interval;
}

void end(const Interval& interval) {
    announce(interval.name, interval.id, false);
}

void record(const char* name, uint64_t startedAt, uint64_t endedAt) {
    uint64_t id = nextId.fetch_add(1, std::memory_order_relaxed);
    notify(name, id, true);
    notify(name, id, false);
    qCDebug(pointsOfInterest, "interval %s %llu %lluns", name, static_cast<unsigned long long>(id),
            static_cast<unsigned long long>(endedAt - startedAt));
}

bool enabled() {
    return hasSink.load(std::memory_order_acquire) || pointsOfInterest().isDebugEnabled();
}

void setSink(Sink sink) {
    std::unique_lock lock(sinkMutex);
    currentSink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    hasSink.store(currentSink != nullptr, std::memory_order_release);
}

} // namespace tarlo::PerfLog
