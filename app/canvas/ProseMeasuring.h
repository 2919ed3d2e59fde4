#pragma once
// Measures prose blocks that have no card: on the styling workers, a few at a time and behind
// every other styling, handing the sizes back on the main thread a batch at a time, since each
// batch moves every card below it.

#include "app/theme/ColorScheme.h"
#include "engine/model/TextSlice.h"

#include <QObject>
#include <QSizeF>

#include <deque>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

namespace tarlo {

class ProseMeasuring : public QObject {
    Q_OBJECT
  public:
    struct Job {
        int offset;
        TextSlice text;
    };
    using Sizes = std::vector<std::pair<int, QSizeF>>;

    explicit ProseMeasuring(QObject* parent = nullptr);
    ~ProseMeasuring() override;

    // Measures the texts for cards of this width in this scheme; what was asked before goes.
    void start(std::vector<Job> jobs, ColorScheme scheme, double availableWidth);
    // Drops everything asked; results still on their way are not handed on.
    void stop();
    // Each batch of measured blocks, by the offsets they were asked with.
    std::function<void(const Sizes&)> onMeasured;

  private:
    void startNext();
    void finished(uint64_t generation, int offset, std::optional<QSizeF> size);

    std::deque<Job> waiting_;
    ColorScheme scheme_ = ColorScheme::light;
    double width_ = 0;
    uint64_t generation_ = 0;
    std::stop_source stop_;
    int running_ = 0;
    Sizes done_;
    bool handPending_ = false;
};

} // namespace tarlo
