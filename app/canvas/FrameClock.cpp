/*
 * Delivers ticks on the Qt event loop from a kernel timer descriptor, or from a QTimer when no
 * descriptor could be made. start arms whichever exists, and both lead to fired, which calls
 * onFrame_. active_ guards against a tick that arrives after stop.
 */
#include "app/canvas/FrameClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace tarlo {

FrameClock::FrameClock(std::function<void()> onFrame, QObject* parent)
    : QObject(parent), onFrame_(std::move(onFrame)),
      fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        notifier_->setEnabled(false);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &FrameClock::fired);
    } else {
        fallback_ = new QTimer(this);
        fallback_->setTimerType(Qt::PreciseTimer);
        connect(fallback_, &QTimer::timeout, this, &FrameClock::fired);
    }
}

FrameClock::~FrameClock() {
    // The notifier goes first, so it never watches a closed descriptor.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void FrameClock::start(std::chrono::nanoseconds period) {
    stop();
    // At least 1 ms, which also keeps the timer value from being zero, as that would disarm it.
    // The fallback rounds to the nearest millisecond: 16,666,667 ns becomes 17.
    int64_t ns = std::max<int64_t>(period.count(), 1'000'000);
    active_ = true;
    if (fallback_)
        return fallback_->start(static_cast<int>(std::max<int64_t>(1, (ns + 500'000) / 1'000'000)));
    timespec every{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    itimerspec spec{every, every};
    timerfd_settime(fd_, 0, &spec, nullptr);
    notifier_->setEnabled(true);
}

void FrameClock::stop() {
    active_ = false;
    if (fallback_) return fallback_->stop();
    itimerspec off{};
    timerfd_settime(fd_, 0, &off, nullptr);
    notifier_->setEnabled(false);
    uint64_t stale; // a tick already due is dropped
    // The descriptor is non-blocking, so this returns at once when no tick is due.
    [[maybe_unused]] ssize_t n = ::read(fd_, &stale, sizeof stale);
}

void FrameClock::fired() {
    if (fd_ >= 0) {
        uint64_t expirations = 0; // ticks missed while a frame ran late are simply skipped
        // Reading also clears the descriptor's readiness; left unread, it would wake the notifier
        // again and again.
        if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    }
    if (active_ && onFrame_) onFrame_();
}

} // namespace tarlo
