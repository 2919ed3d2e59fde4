#pragma once
// A window's handle on its document column's scroll view: reports offsets to one listener,
// scrolls to a clamped offset, and runs the scripted scroll measurement. The run ticks at a
// fixed cadence of the screen's refresh period and repaints each frame, so an interval includes
// the paint (there is no display link to follow). A view that is not on screen gets no
// frames; a run that gets none ends at its duration plus 2 s.

#include "app/canvas/ScrollPerformance.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include <QAbstractScrollArea>
class QTimer;

namespace tarlo {

class FrameClock;

class DocumentScrollController : public QObject {
    Q_OBJECT
  public:
    explicit DocumentScrollController(QObject* parent = nullptr);
    ~DocumentScrollController() override;

    void attach(QAbstractScrollArea* view);
    void detach(QAbstractScrollArea* view);
    QAbstractScrollArea* scrollView() const { return view_; }

    double offsetY() const;
    double maximumOffsetY() const; // never negative
    void scrollToY(double y);

    // Starts a run; false (and nothing changes) unless a document more than 1 point taller than
    // the view is attached and speed and duration are positive.
    bool startPerformanceRun(double pointsPerSecond, double duration,
                             std::function<void(const DocumentScrollPerformanceResult&)> completion = {});
    bool isPerformanceScrollRunning() const { return running_; }
    const std::optional<DocumentScrollPerformanceResult>& latestPerformanceResult() const { return latest_; }

    std::function<void(double offsetY)> onScroll;

  private:
    void tick();
    void finish(double elapsed);
    void stopRun();

    QPointer<QAbstractScrollArea> view_;
    QMetaObject::Connection scrollConnection_;
    FrameClock* frameClock_;
    QTimer* watchdog_;
    QElapsedTimer clock_;
    bool running_ = false;
    bool started_ = false; // the first frame has come
    double speed_ = 0, duration_ = 0, nominal_ = 1.0 / 60;
    qint64 previousNs_ = 0, startedNs_ = 0;
    std::vector<double> intervals_, expected_;
    std::function<void(const DocumentScrollPerformanceResult&)> completion_;
    std::optional<DocumentScrollPerformanceResult> latest_;
    uint64_t perfID_ = 0;
    uint64_t perfStarted_ = 0;
    bool perfOpen_ = false;
};

} // namespace tarlo
