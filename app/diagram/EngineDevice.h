#pragma once
// A paint device that hands every drawing call to an engine of its own (a recorder, a vector
// writer), sized as the diagram is at 72 dots per inch, as the images are, so fonts measure alike.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>

#include <climits>
#include <utility>

namespace tarlo {

template <typename Engine> class EngineDevice : public QPaintDevice {
  public:
    template <typename... EngineArgs>
    explicit EngineDevice(QSize size, EngineArgs&&... engineArgs)
        : engine_(std::forward<EngineArgs>(engineArgs)...), size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return qRound(size_.width() * 25.4 / 72);
        case PdmHeightMM: return qRound(size_.height() * 25.4 / 72);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDevicePixelRatio: return 1;
        default: return QPaintDevice::metric(m);
        }
    }

  private:
    mutable Engine engine_;
    QSize size_;
};

} // namespace tarlo
