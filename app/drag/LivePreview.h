#pragma once
// The live preview of a drag layer: for every change of where a drop would land the layer names
// the edit by a key and hands over a build (edit, parse and layout of captured lines). Builds run
// on a worker, one at a time: a newer key waits for the running build, whose result is then
// dropped; results are applied on the main thread. A key equal to the preview on screen, or to
// the build already under way for it, starts nothing.

#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

using PreviewBuild = std::function<std::optional<LaidOutDiagram>()>;

// The automatic layout of edited body lines alone (no companion block, built-in constants).
std::optional<LaidOutDiagram> layoutPreview(const std::vector<std::string>& lines);
// The same, measuring with measurer (a drag's previews share one: they show the same texts).
std::optional<LaidOutDiagram> layoutPreview(const std::vector<std::string>& lines,
                                            const TextMeasuring& measurer);
// The one-fence document layoutPreview parses: the fence is one backtick longer than the longest
// run of backticks that starts a body line, so no body line can close it.
std::string previewDocument(const std::vector<std::string>& lines);
// A diagram's body lines as drawn: its raw source split at every line feed.
std::vector<std::string> bodyLines(const std::string& rawSource);

template <class Key> class LivePreview {
  public:
    LivePreview() = default;
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;
    ~LivePreview() { *alive_ = false; }

    // Called with true when a result is applied, false on cancel (the host flag).
    std::function<void(bool)> onFlag;
    // Called after a result was applied, to repaint.
    std::function<void()> onApplied;

    void schedule(const Key& key, PreviewBuild build) {
        scheduleMade(key, [&build] { return std::move(build); });
    }
    // As schedule, with the build made by make() only when one is needed: a pointer move that
    // keeps its key copies nothing.
    template <class Make> void scheduleMade(const Key& key, Make make) {
        if (key_ && *key_ == key) return;
        if (running_ && !runningCancelled_ && runningKey_ == key) {
            waiting_.reset();
            return;
        }
        if (running_) {
            runningCancelled_ = true;
            waiting_ = Waiting{key, make()};
            return;
        }
        start(key, make());
    }

    void cancel() {
        if (running_) runningCancelled_ = true;
        waiting_.reset();
        key_.reset();
        laid_.reset();
        // The next drag measures afresh; a running build keeps the tables it holds.
        if (measurerShared_) measurer_ = CachingTextMeasurer();
        measurerShared_ = false;
        if (onFlag) onFlag(false);
    }

    // The measurer builds share until the preview is cancelled (a copy shares its tables, which
    // are safe across threads).
    CachingTextMeasurer measurer() {
        measurerShared_ = true;
        return measurer_;
    }

    const std::optional<Key>& key() const { return key_; }
    const std::optional<LaidOutDiagram>& laid() const { return laid_; }
    bool busy() const { return running_; }
    int buildsStarted() const { return started_; }

  private:
    struct Waiting {
        Key key;
        PreviewBuild build;
    };

    void start(const Key& key, PreviewBuild build) {
        running_ = true;
        runningCancelled_ = false;
        runningKey_ = key;
        ++started_;
        std::weak_ptr<bool> alive = alive_;
        auto* self = this;
        QThreadPool::globalInstance()->start([build = std::move(build), alive, self] {
            auto result = std::make_shared<std::optional<LaidOutDiagram>>(build());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, self, result] {
                    auto a = alive.lock();
                    if (a && *a) self->finished(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // Main thread: cancellation is looked at only now, after the build.
    void finished(std::optional<LaidOutDiagram> result) {
        running_ = false;
        bool apply = !runningCancelled_ && result;
        if (apply) {
            key_ = runningKey_;
            laid_ = std::move(result);
            if (onFlag) onFlag(true);
            if (onApplied) onApplied();
        }
        if (waiting_) {
            Waiting next = std::move(*waiting_);
            waiting_.reset();
            if (key_ && *key_ == next.key) return;
            start(next.key, std::move(next.build));
        }
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Key> key_;
    std::optional<LaidOutDiagram> laid_;
    bool running_ = false, runningCancelled_ = false;
    Key runningKey_{};
    std::optional<Waiting> waiting_;
    int started_ = 0;
    CachingTextMeasurer measurer_;
    bool measurerShared_ = false;
};

} // namespace tarlo
