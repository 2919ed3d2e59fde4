/*
 * Builds a scrolling column of sliders from layoutTunerSections() and keeps it in step with a
 * LayoutTuner, which owns the values. Data runs in a loop: a moved slider writes its field to the
 * tuner, the tuner's configChanged calls refresh, and refresh rewrites the rows from the tuner's
 * config. Rows are found by position alone, so the constructor and refresh must walk the same
 * sections in the same order. The tuner is borrowed and has to stay alive as long as the panel can
 * be used.
 */
#include "app/devtools/LayoutTunerPanel.h"

#include "app/devtools/LayoutTuner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace tarlo {

namespace {

constexpr int copiedMs = 1400;
const char* const changedStyle = "color: #FF9500;";

// The label is made without a parent; the layout it is added to gives it one, so a label from here
// must end up in a layout. A 10-point default font comes out at 8.5 points.
QLabel* small(const QString& text, bool semibold = false) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(semibold);
    label->setFont(font);
    return label;
}

} // namespace

LayoutTunerPanel::LayoutTunerPanel(LayoutTuner* tuner, QWidget* parent) : QWidget(parent), tuner_(tuner) {
    setWindowTitle(tr("Layout Tuning"));
    setMinimumSize(290, 360);
    setMaximumWidth(360);
    resize(310, 680);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(6);
    auto* title = new QLabel(tr("Layout Tuning"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    modifiedBadge_ = small(tr("modified"), true);
    modifiedBadge_->setStyleSheet("color: #FF9500; background: rgba(255,149,0,0.2); border-radius: 7px; "
                                  "padding: 2px 6px;");
    header->addWidget(title);
    header->addWidget(modifiedBadge_);
    header->addStretch();
    layout->addLayout(header);

    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setSpacing(18);
    sections->setContentsMargins(0, 14, 0, 14);
    for (const KnobSection& section : layoutTunerSections()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        auto* heading = small(QString::fromUtf8(section.title).toUpper(), true);
        heading->setForegroundRole(QPalette::PlaceholderText);
        heading->setContentsMargins(14, 0, 14, 0);
        auto* subtitle = small(QString::fromUtf8(section.subtitle));
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        subtitle->setContentsMargins(14, 0, 14, 0);
        block->addWidget(heading);
        block->addWidget(subtitle);
        for (const Knob& knob : section.knobs) {
            auto* labels = new QHBoxLayout;
            labels->setContentsMargins(14, 0, 14, 0);
            labels->setSpacing(4);
            auto* name = small(QString::fromUtf8(knob.name));
            name->setFont(QFont(QStringLiteral("monospace"), name->font().pointSize()));
            // Both labels start empty; refresh fills them in.
            KnobRow row{new QSlider(Qt::Horizontal), small({}), small({})};
            labels->addWidget(name);
            labels->addStretch();
            row.byDefault->setForegroundRole(QPalette::PlaceholderText);
            labels->addWidget(row.value);
            labels->addWidget(row.byDefault);
            // Set before valueChanged is connected: a range that leaves out the slider's initial 0
            // moves its value, and the handler would write that to the tuner as if the user had
            // dragged it.
            row.slider->setRange(int(knob.minimum), int(knob.maximum));
            row.slider->setSingleStep(1);
            row.slider->setContentsMargins(14, 0, 14, 0);
            auto field = knob.field;
            // field is captured by value, so the handler does not depend on the loop's knob. The
            // comparison skips a write that would change nothing.
            connect(row.slider, &QSlider::valueChanged, this, [this, field](int value) {
                if (tuner_->config().*field != double(value)) tuner_->setValue(field, value);
            });
            auto* sliderBox = new QHBoxLayout;
            sliderBox->setContentsMargins(14, 0, 14, 0);
            sliderBox->addWidget(row.slider);
            block->addLayout(labels);
            block->addLayout(sliderBox);
            rows_.push_back(row);
        }
        sections->addLayout(block);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The stretch gives the sections all the spare height, so header and footer stay in place
    // while the sections scroll.
    layout->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    footer->setSpacing(8);
    resetButton_ = new QPushButton(tr("Reset"));
    copyButton_ = new QPushButton(tr("Copy for Claude"));
    copyButton_->setDefault(true);
    connect(resetButton_, &QPushButton::clicked, this, &LayoutTunerPanel::resetToDefaults);
    connect(copyButton_, &QPushButton::clicked, this, &LayoutTunerPanel::copyTunedValues);
    footer->addWidget(resetButton_);
    footer->addStretch();
    footer->addWidget(copyButton_);
    layout->addLayout(footer);

    // Connected once the rows, badge and buttons exist, because refresh touches them all. The
    // direct call then gives the sliders and labels their first values.
    connect(tuner_, &LayoutTuner::configChanged, this, &LayoutTunerPanel::refresh);
    refresh();
}

void LayoutTunerPanel::refresh() {
    const LayoutConfig& config = tuner_->config();
    const LayoutConfig defaults = LayoutConfig::defaults();
    size_t i = 0;
    for (const KnobSection& section : layoutTunerSections()) {
        for (const Knob& knob : section.knobs) {
            KnobRow& row = rows_[i++];
            double value = config.*knob.field;
            // Compared as exact doubles: 12.4 against a default of 12 is marked as changed, though
            // both are shown as 12.
            bool changed = value != defaults.*knob.field;
            // Without the blocker, showing a value would change it: for 12.5 the slider gets 12,
            // the handler finds 12 != 12.5 and writes 12 back to the tuner.
            QSignalBlocker block(row.slider);
            // The slider clamps a value outside the knob's range, while the label beside it still
            // shows the tuner's own number.
            row.slider->setValue(int(value));
            // Shown toward zero, as a whole number.
            row.value->setText(QString::number(static_cast<long long>(value)));
            row.value->setStyleSheet(changed ? changedStyle : "");
            row.byDefault->setText(QStringLiteral("· %1").arg(static_cast<long long>(defaults.*knob.field)));
            row.byDefault->setVisible(changed);
        }
    }
    // Compares whole configs rather than rows, so a changed constant that has no slider still
    // lights the badge and enables Reset.
    bool modified = !(config == defaults);
    modifiedBadge_->setVisible(modified);
    resetButton_->setEnabled(modified);
}

void LayoutTunerPanel::resetToDefaults() {
    // No widget is touched here: the rows follow through configChanged and refresh.
    tuner_->setConfig(LayoutConfig::defaults());
}

void LayoutTunerPanel::copyTunedValues() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(layoutTunerCopyText(tuner_->config())));
    setJustCopied(true);
    // Passing this as the context drops the callback if the panel is destroyed before the 1400 ms
    // are over.
    QTimer::singleShot(copiedMs, this, [this] { setJustCopied(false); });
}

void LayoutTunerPanel::setJustCopied(bool copied) {
    justCopied_ = copied;
    copyButton_->setText(copied ? tr("Copied!") : tr("Copy for Claude"));
}

} // namespace tarlo
