#pragma once
// Measures blocks that have no card: prose by styling it, a table or small diagram by laying it
// out, an image by its file's header; on the styling workers, a few at a time and behind every
// other styling, handing the sizes back on the main thread a batch at a time, since each batch
// moves every card below it. Waiting jobs are block offsets: a job reads its block from the
// document when it starts.

#include "app/document/DocumentIndex.h"
#include "app/theme/ColorScheme.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/model/TarloDocument.h"

#include <QObject>
#include <QSizeF>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tarlo {

class BlockMeasuring : public QObject {
    Q_OBJECT
  public:
    // What a block's card size depends on besides the block.
    struct Setting {
        ColorScheme scheme = ColorScheme::light;
        double proseWidth = 0, imageWidth = 0;
        LayoutConfig config;
        std::string sourceDir; // image sources resolve against it
    };
    // A size a card of the block would take before it is measured; final when measuring could
    // tell no better (a diagram laid out on a worker shows just that size meanwhile).
    struct Estimate {
        QSizeF size;
        bool final = false;
    };
    using Sizes = std::vector<std::pair<int, QSizeF>>;

    explicit BlockMeasuring(QObject* parent = nullptr);
    ~BlockMeasuring() override;

    // prose: the block's extent, when it is prose.
    static Estimate estimate(const DocBlock& block, const Setting& setting, ProseExtent prose = {});
    // The size a card of the block takes, measured here; none when stopped.
    static std::optional<QSizeF> measure(const DocBlock& block, const Setting& setting,
                                         std::stop_token stop = {});

    // Measures the document's blocks at these offsets; what was asked before goes.
    void start(std::shared_ptr<const TarloDocument> document, std::vector<int> offsets, Setting setting);
    // Drops everything asked; results still on their way are not handed on.
    void stop();
    // Each batch of measured blocks, by the offsets they were asked with.
    std::function<void(const Sizes&)> onMeasured;

  private:
    void startNext();
    void finished(uint64_t generation, int offset, std::optional<QSizeF> size);

    std::shared_ptr<const TarloDocument> document_;
    std::deque<int> waiting_;
    std::shared_ptr<const Setting> setting_;
    uint64_t generation_ = 0;
    std::stop_source stop_;
    int running_ = 0;
    Sizes done_;
    bool handPending_ = false;
};

} // namespace tarlo
