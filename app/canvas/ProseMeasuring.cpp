/*
 * Jobs move from waiting_ to a pool worker, back through an event queued on qApp into finished(),
 * and from done_ to onMeasured when the batch timer fires. The workers carry copies and touch no
 * member, so the state needs no lock as long as start() and stop() are called on the main thread.
 * generation_ tells late results of an earlier request from current ones.
 */
#include "app/canvas/ProseMeasuring.h"

#include "app/canvas/ProseCard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace tarlo {

namespace {

constexpr int kBatchMs = 150;

} // namespace

ProseMeasuring::ProseMeasuring(QObject* parent) : QObject(parent) {}

ProseMeasuring::~ProseMeasuring() {
    stop_.request_stop();
}

void ProseMeasuring::start(std::vector<Job> jobs, ColorScheme scheme, double availableWidth) {
    stop();
    waiting_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    scheme_ = scheme;
    width_ = availableWidth;
    startNext();
}

void ProseMeasuring::stop() {
    // running_ is left alone: a cancelled worker holds its slot until it reports back through
    // finished().
    ++generation_;
    stop_.request_stop();
    // A stop source cannot be reset once asked to stop, so the next jobs need a fresh one.
    stop_ = std::stop_source();
    waiting_.clear();
    done_.clear();
}

// A quarter of the processors at most, so the view's own styling never waits long for a worker.
void ProseMeasuring::startNext() {
    // 16 processors give 4 workers; 2 give 0, which the max lifts to 1.
    int most = std::max(1, QThread::idealThreadCount() / 4);
    while (running_ < most && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        QPointer<ProseMeasuring> self(this);
        ProseCard::stylingWorkers().start(
            [self, job = std::move(job), scheme = scheme_, width = width_, generation = generation_,
             stop = stop_.get_token()] {
                std::optional<QSizeF> size = ProseCard::measure(job.text.view(), scheme, width, stop);
                // Queued on qApp because this object may be gone by now; self is tested only on
                // the main thread.
                QMetaObject::invokeMethod(
                    qApp,
                    [self, generation, offset = job.offset, size] {
                        if (self) self->finished(generation, offset, size);
                    },
                    Qt::QueuedConnection);
            },
            -1);
    }
}

void ProseMeasuring::finished(uint64_t generation, int offset, std::optional<QSizeF> size) {
    // The slot is freed even for an outdated or failed result, otherwise the queue would stall.
    --running_;
    if (generation == generation_ && size) done_.emplace_back(offset, *size);
    startNext();
    if (handPending_ || done_.empty()) return;
    handPending_ = true;
    QTimer::singleShot(kBatchMs, this, [this] {
        handPending_ = false;
        Sizes batch = std::exchange(done_, {});
        if (!batch.empty() && onMeasured) onMeasured(batch);
    });
}

} // namespace tarlo
