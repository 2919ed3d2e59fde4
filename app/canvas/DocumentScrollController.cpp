/*
 * Passes the attached view's scroll values to onScroll and runs a timed scroll that measures its
 * own frames. startPerformanceRun resets the run's state and starts the frame clock and the
 * watchdog. Each tick that finds the view visible records an interval and moves the view, and
 * finish, reached from tick or from the watchdog, builds the result and hands it to the
 * completion. stopRun ends a run silently, with no result and no completion call.
 */
#include "app/canvas/DocumentScrollController.h"

#include "app/canvas/FrameClock.h"
#include "app/devtools/PerfLog.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace tarlo {

namespace {

constexpr int kGraceMs = 2000; // a run without frames still ends this long after its duration

} // namespace

DocumentScrollController::DocumentScrollController(QObject* parent)
    : QObject(parent), frameClock_(new FrameClock([this] { tick(); }, this)), watchdog_(new QTimer(this)) {
    watchdog_->setSingleShot(true);
    watchdog_->setTimerType(Qt::PreciseTimer); // a coarse timer may end the run up to 5% early
    connect(watchdog_, &QTimer::timeout, this, [this] {
        // With no first frame there is no start to measure from, so the planned duration stands in
        // for the elapsed time.
        double elapsed = started_ ? double(clock_.nsecsElapsed() - startedNs_) / 1e9 : duration_;
        finish(elapsed);
    });
}

DocumentScrollController::~DocumentScrollController() {
    stopRun();
}

void DocumentScrollController::attach(QAbstractScrollArea* view) {
    if (view == view_) return;
    disconnect(scrollConnection_);
    view_ = view;
    if (!view) return;
    scrollConnection_ =
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (onScroll) onScroll(value);
        });
}

// A view other than the attached one is ignored, so a late call for a replaced view leaves its
// successor attached and any run going.
void DocumentScrollController::detach(QAbstractScrollArea* view) {
    if (!view_ || view != view_) return;
    stopRun();
    running_ = false;
    disconnect(scrollConnection_);
    view_ = nullptr;
}

double DocumentScrollController::offsetY() const {
    return view_ ? view_->verticalScrollBar()->value() : 0;
}

double DocumentScrollController::maximumOffsetY() const {
    return view_ ? std::max(0, view_->verticalScrollBar()->maximum()) : 0;
}

void DocumentScrollController::scrollToY(double y) {
    if (!view_ || !std::isfinite(y)) return;
    // With a maximum of 500, 730.4 scrolls to 500 and -3 to 0. A changed value comes back through
    // valueChanged, so onScroll hears these scrolls too.
    view_->verticalScrollBar()->setValue(static_cast<int>(std::lround(std::clamp(y, 0.0, maximumOffsetY()))));
}

bool DocumentScrollController::startPerformanceRun(
    double pointsPerSecond, double duration,
    std::function<void(const DocumentScrollPerformanceResult&)> completion) {
    // Written as !(x > 0) so that NaN is refused as well. The checks come before stopRun, so a
    // refused start leaves a run in progress untouched.
    if (!view_ || !(maximumOffsetY() > 1) || !(pointsPerSecond > 0) || !(duration > 0) ||
        !std::isfinite(duration) || !std::isfinite(pointsPerSecond))
        return false;
    stopRun();
    latest_.reset();
    running_ = true;
    scrollToY(0);
    speed_ = pointsPerSecond;
    duration_ = duration;
    completion_ = std::move(completion);
    intervals_.clear();
    expected_.clear();
    started_ = false;
    QScreen* screen = view_->screen() ? view_->screen() : QGuiApplication::primaryScreen();
    double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    nominal_ = 1 / hz;
    PerfLog::Interval interval = PerfLog::begin("documentScroll");
    perfID_ = interval.id, perfStarted_ = interval.startedAt, perfOpen_ = true;
    clock_.start();
    frameClock_->start(std::chrono::nanoseconds(std::llround(1e9 * nominal_)));
    // A 5 s run gets 7000 ms. The minimum is taken while the value is still a double, so a huge
    // duration cannot overflow the int.
    watchdog_->start(static_cast<int>(std::min(duration * 1000, 120000.0)) + kGraceMs);
    return true;
}

void DocumentScrollController::tick() {
    qint64 now = clock_.nsecsElapsed();
    if (!view_) return finish(started_ ? double(now - startedNs_) / 1e9 : 0);
    // This also skips the duration check, so a run whose view stays hidden is ended by the
    // watchdog.
    if (!view_->viewport()->isVisible()) return; // nothing on screen draws no frame
    // The first frame only sets the origin, so n visible ticks give n - 1 intervals.
    if (!started_) {
        started_ = true;
        startedNs_ = previousNs_ = now;
        return;
    }
    intervals_.push_back(double(now - previousNs_) / 1e9);
    expected_.push_back(nominal_);
    previousNs_ = now;
    double elapsed = double(now - startedNs_) / 1e9;
    // Read again each frame, since the document's height may change during the run.
    double m = maximumOffsetY();
    if (m > 0) {
        scrollToY(scrollRunOffset(speed_, elapsed, m));
        view_->viewport()->repaint(); // the frame's paint belongs to its interval
    }
    if (elapsed >= duration_) finish(elapsed);
}

void DocumentScrollController::finish(double elapsed) {
    if (!running_) return;
    frameClock_->stop();
    watchdog_->stop();
    if (perfOpen_) PerfLog::end({"documentScroll", perfID_, perfStarted_}), perfOpen_ = false;
    latest_ = scrollPerformanceResult(duration_, elapsed, speed_, intervals_, expected_, maximumOffsetY());
    running_ = false;
    // latest_ is set and running_ cleared before the call, so the completion sees a finished run.
    if (auto done = std::move(completion_)) done(*latest_);
}

void DocumentScrollController::stopRun() {
    frameClock_->stop();
    watchdog_->stop();
    if (perfOpen_) PerfLog::end({"documentScroll", perfID_, perfStarted_}), perfOpen_ = false;
    running_ = false;
    completion_ = nullptr;
}

} // namespace tarlo
