#pragma once
// The "Layout Tuning" window's content: a slider per tunable constant, grouped in sections,
// each marked when it differs from its default; "Reset" and "Copy for Claude" below.

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace tarlo {

class LayoutTuner;

class LayoutTunerPanel : public QWidget {
    Q_OBJECT
  public:
    explicit LayoutTunerPanel(LayoutTuner* tuner, QWidget* parent = nullptr);

    // "Reset": every constant back to its default, those without a slider included.
    void resetToDefaults();
    // "Copy for Claude": the tuned values as text on the clipboard; the button says
    // "Copied!" for 1.4 s.
    void copyTunedValues();
    bool justCopied() const { return justCopied_; }

  private:
    struct KnobRow {
        QSlider* slider;
        QLabel* value;
        QLabel* byDefault;
    };
    void refresh();
    void setJustCopied(bool copied);

    LayoutTuner* tuner_;
    std::vector<KnobRow> rows_;
    QLabel* modifiedBadge_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    bool justCopied_ = false;
};

} // namespace tarlo
