/*
 * Works out card sizes for blocks, either as a quick estimate or by measuring on pooled workers. A
 * start replaces the previous request and queues block offsets; startNext feeds a few to the
 * workers, and finished collects results, refills the free place and lets a timer hand over a
 * batch. The queue, counters and results have no lock: workers use captured copies and post back,
 * so start and stop belong on the application's main thread.
 */
#include "app/canvas/BlockMeasuring.h"

#include "app/canvas/CardChrome.h"
#include "app/canvas/CardLayout.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/ProseCard.h"
#include "engine/io/FileIO.h"
#include "engine/model/DiagramLimits.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace tarlo {

namespace {

constexpr int kBatchMs = 150;

// About what a table's layout takes: each column as wide as its longest cell, a row per line.
QSizeF estimatedTable(const TableData& table) {
    constexpr double charWidth = 7.5, cellPadding = 24, minColumn = 48, rowHeight = 33;
    double width = 0;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        size_t chars = table.columns[c].name.size();
        for (const auto& row : table.rows)
            if (c < row.size()) chars = std::max(chars, row[c].size());
        // Text counts up to 60 characters: a longest cell of 10 gives 10 * 7.5 + 24 = 99, one of
        // 200 gives 474, and an empty column gets 48. With three rows the height is 4 * 33 = 132,
        // the header included.
        width += std::max(minColumn, double(std::min<size_t>(chars, 60)) * charWidth + cellPadding);
    }
    return {std::max(width, minColumn), double(table.rows.size() + 1) * rowHeight};
}

} // namespace

BlockMeasuring::BlockMeasuring(QObject* parent) : QObject(parent) {}

BlockMeasuring::~BlockMeasuring() {
    // Running jobs are not waited for: they hold their own references to document and setting, and
    // their replies find the QPointer null.
    stop_.request_stop();
}

BlockMeasuring::Estimate BlockMeasuring::estimate(const DocBlock& block, const Setting& setting,
                                                  ProseExtent prose) {
    if (block.prose()) return {ProseCard::estimate(prose, setting.proseWidth)};
    if (const Diagram* d = block.diagram()) {
        // A card lays a slow diagram out on a worker and shows it at this size meanwhile.
        if (!diagramTooLarge(*d) && !laysOutQuickly(*d))
            return {CardChrome::around(*d, CardLayout::estimatedDrawing(*d)).size, true};
        QSizeF drawing = d->table ? estimatedTable(*d->table) : CardLayout::estimatedDrawing(*d);
        return {CardChrome::around(*d, drawing).size};
    }
    const DocBlock::Image* image = block.image();
    return {ImageCard::estimatedPlaceholder(image->src, image->alt, setting.imageWidth)};
}

std::optional<QSizeF> BlockMeasuring::measure(const DocBlock& block, const Setting& setting,
                                              std::stop_token stop) {
    if (const auto* p = block.prose())
        return ProseCard::measure(p->text.view(), setting.scheme, setting.proseWidth, stop);
    if (const Diagram* d = block.diagram()) {
        // The same test as in estimate, which marks this size final: a slow diagram is never laid
        // out here, so both functions must agree.
        if (!diagramTooLarge(*d) && !laysOutQuickly(*d)) return estimate(block, setting).size;
        return CardChrome::around(*d, CardLayout::drawingSizeOf(*d, setting.config)).size;
    }
    const DocBlock::Image* image = block.image();
    std::string path = ImageCard::resolvedPath(image->src, setting.sourceDir);
    // A file outside the document's repository is no one's to read for a size: its slot keeps the
    // placeholder's.
    std::error_code ec;
    const std::string folder =
        setting.sourceDir.empty() ? std::filesystem::current_path(ec).string() : setting.sourceDir;
    std::optional<QSize> pixels;
    if (!liesOutside(path, repositoryFolder(folder))) pixels = ImageCard::headerSize(path);
    return ImageCard::sizeFor(pixels, image->src, image->alt, setting.imageWidth);
}

void BlockMeasuring::start(std::shared_ptr<const TarloDocument> document, std::vector<int> offsets,
                           Setting setting) {
    stop();
    document_ = std::move(document);
    waiting_.assign(offsets.begin(), offsets.end());
    setting_ = std::make_shared<const Setting>(std::move(setting));
    startNext();
}

void BlockMeasuring::stop() {
    ++generation_;
    stop_.request_stop();
    // A requested stop cannot be withdrawn, so later jobs need a fresh source. running_ is left
    // alone, because jobs already handed to the pool still count until their replies arrive.
    stop_ = std::stop_source();
    document_.reset();
    waiting_.clear();
    done_.clear();
}

// A quarter of the processors at most, so the view's own styling never waits long for a worker.
void BlockMeasuring::startNext() {
    int most = std::max(1, QThread::idealThreadCount() / 4);
    while (running_ < most && !waiting_.empty()) {
        int offset = waiting_.front();
        waiting_.pop_front();
        ++running_;
        QPointer<BlockMeasuring> self(this);
        ProseCard::stylingWorkers().start(
            [self, offset, document = document_, setting = setting_, generation = generation_,
             stop = stop_.get_token()] {
                std::optional<QSizeF> size;
                // A stopped job or an offset past the last block leaves size empty but still
                // replies, since only the reply gives its place back.
                if (!stop.stop_requested() && size_t(offset) < document->blocks.size())
                    size = measure(document->blocks[size_t(offset)], *setting, stop);
                QMetaObject::invokeMethod(
                    qApp,
                    [self, generation, offset, size] {
                        if (self) self->finished(generation, offset, size);
                    },
                    Qt::QueuedConnection);
            },
            -1);
    }
}

void BlockMeasuring::finished(uint64_t generation, int offset, std::optional<QSizeF> size) {
    // Counted down before the generation check, as replies from a dropped request free a place
    // too; otherwise measuring would stall after a few restarts.
    --running_;
    if (generation == generation_ && size) done_.emplace_back(offset, *size);
    startNext();
    if (handPending_ || done_.empty()) return;
    handPending_ = true;
    QTimer::singleShot(kBatchMs, this, [this] {
        handPending_ = false;
        // Emptied before the callback, so onMeasured may call start or stop safely. The batch can
        // be empty when stop ran while the timer was pending.
        Sizes batch = std::exchange(done_, {});
        if (!batch.empty() && onMeasured) onMeasured(batch);
    });
}

} // namespace tarlo
