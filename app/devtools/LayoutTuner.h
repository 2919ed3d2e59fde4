#pragma once
// The layout constants the app lays diagrams out with, adjustable while it runs and kept in
// QSettings under "tarlo.layoutConfig" (the 55 fields as one compact JSON object).

#include "engine/layout/records/LayoutConfig.h"

#include <QObject>

#include <string>
#include <vector>

namespace tarlo {

class LayoutTuner : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* defaultsKey = "tarlo.layoutConfig";

    // Starts from the stored constants when all 55 are there, else from the defaults.
    explicit LayoutTuner(QObject* parent = nullptr);

    const LayoutConfig& config() const { return config_; }
    // Stores the constants; observers hear of it only when they differ.
    void setConfig(const LayoutConfig& config);
    // A slider's value for one field, rounded to a whole number.
    void setValue(double LayoutConfig::*field, double value);
    void save() const;

  signals:
    void configChanged();

  private:
    LayoutConfig config_;
};

// One slider of the tuning panel.
struct Knob {
    const char* name;
    double LayoutConfig::*field;
    double minimum;
    double maximum;
};

struct KnobSection {
    const char* title;
    const char* subtitle;
    std::vector<Knob> knobs;
};

// The panel's eight sections of sliders (35 knobs), in display order.
const std::vector<KnobSection>& layoutTunerSections();

// The text "Copy for Claude" puts on the clipboard.
std::string layoutTunerCopyText(const LayoutConfig& config);

} // namespace tarlo
