#pragma once
// Calls back at a fixed cadence of a period given in nanoseconds. Qt's timers take whole
// milliseconds, so a 60 Hz period (16.67 ms) would run at 17 ms; on Linux a kernel periodic
// timer keeps the exact cadence (a late frame does not shift the ones after it), elsewhere a
// precise Qt timer at the nearest millisecond stands in.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace tarlo {

class FrameClock : public QObject {
    Q_OBJECT
  public:
    explicit FrameClock(std::function<void()> onFrame, QObject* parent = nullptr);
    ~FrameClock() override;

    // (Re)starts ticking; the first frame comes one period from now.
    void start(std::chrono::nanoseconds period);
    void stop();
    bool active() const { return active_; }

  private:
    void fired();

    std::function<void()> onFrame_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer* fallback_ = nullptr;
    bool active_ = false;
};

} // namespace tarlo
