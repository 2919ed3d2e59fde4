#include "app/theme/ThemeEditorPopover.h"

#include "engine/io/FileIO.h"

#include <QColorDialog>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace tarlo {

namespace {

constexpr int writeDelayMs = 200;

std::string readTextOrEmpty(const std::string& path) {
    try {
        return readUtf8File(path);
    } catch (const FileError&) {
        return {};
    }
}

QIcon swatch(const QColor& color) {
    QPixmap pixmap(18, 18);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

ThemeEditorPopover::ThemeEditorPopover(std::string folderPath, QWidget* parent)
    : QFrame(parent), folderPath_(std::move(folderPath)) {
    setFixedWidth(250);
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(writeDelayMs);
    connect(&writeTimer_, &QTimer::timeout, this, [this] { writeConfig(waiting_); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(tr("Theme"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(title);

    auto* list = new QWidget;
    auto* rowsLayout = new QVBoxLayout(list);
    rowsLayout->setSpacing(4);
    rowsLayout->setContentsMargins(12, 8, 12, 8);
    for (const std::string& name : paletteColorNames()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        Row r{name, new QToolButton, new QLabel(QString::fromStdString(name)), new QToolButton};
        r.well->setAutoRaise(true);
        connect(r.well, &QToolButton::clicked, this, [this, name] {
            QColor picked = QColorDialog::getColor(color(name), this);
            if (picked.isValid()) setColor(name, picked);
        });
        r.reset->setText(QStringLiteral("↺"));
        r.reset->setAutoRaise(true);
        r.reset->setToolTip(tr("Reset %1 to default").arg(QString::fromStdString(name)));
        connect(r.reset, &QToolButton::clicked, this, [this, name] { reset(name); });
        row->addWidget(r.well);
        row->addWidget(r.label);
        row->addStretch();
        row->addWidget(r.reset);
        rowsLayout->addLayout(row);
        rows_.push_back(r);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(340);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 8);
    resetAllButton_ = new QPushButton(tr("Reset All"));
    resetAllButton_->setFlat(true);
    connect(resetAllButton_, &QPushButton::clicked, this, &ThemeEditorPopover::resetAll);
    auto* revealButton = new QPushButton(tr("Reveal"));
    revealButton->setFlat(true);
    connect(revealButton, &QPushButton::clicked, this, &ThemeEditorPopover::reveal);
    footer->addWidget(resetAllButton_);
    footer->addStretch();
    footer->addWidget(revealButton);
    layout->addLayout(footer);

    loadOverrides();
}

std::string ThemeEditorPopover::targetPath() const {
    return findPaletteConfig(folderPath_).value_or(folderPath_ + "/tarlo.config");
}

void ThemeEditorPopover::loadOverrides() {
    overrides_ = parsePaletteConfig(readTextOrEmpty(targetPath()));
    refreshRows();
}

ColorScheme ThemeEditorPopover::scheme() const {
    return palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QColor ThemeEditorPopover::color(const std::string& name) const {
    if (auto it = overrides_.find(name); it != overrides_.end()) return it->second.in(scheme());
    return builtinNamedColors().at(name).in(scheme());
}

void ThemeEditorPopover::setColor(const std::string& name, const QColor& color) {
    overrides_[name] = ThemeColor{color, color};
    refreshRows();
    scheduleWrite();
}

void ThemeEditorPopover::reset(const std::string& name) {
    overrides_.erase(name);
    refreshRows();
    scheduleWrite();
}

void ThemeEditorPopover::resetAll() {
    overrides_.clear();
    refreshRows();
    scheduleWrite();
}

void ThemeEditorPopover::scheduleWrite() {
    waiting_ = overrides_;
    writeTimer_.start();
}

void ThemeEditorPopover::flush() {
    writeTimer_.stop();
    writeConfig(overrides_);
}

void ThemeEditorPopover::hideEvent(QHideEvent* event) {
    flush();
    QFrame::hideEvent(event);
}

void ThemeEditorPopover::writeConfig(const ColorPalette& overrides) {
    std::string target = targetPath();
    std::string text = writePaletteConfig(readTextOrEmpty(target), overrides, scheme());
    // Failures leave the popover as the user left it; nothing is shown.
    if (text.empty()) {
        std::remove(target.c_str());
        return;
    }
    try {
        writeFileAtomically(target, text);
    } catch (const FileError&) {}
}

void ThemeEditorPopover::reveal() {
    std::string target = targetPath();
    QString shown = QString::fromStdString(fileExists(target) ? target : folderPath_);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(shown).toString()} << QString();
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void ThemeEditorPopover::refreshRows() {
    for (Row& row : rows_) {
        bool overridden = overrides_.count(row.name) != 0;
        row.well->setIcon(swatch(color(row.name)));
        row.label->setForegroundRole(overridden ? QPalette::WindowText : QPalette::PlaceholderText);
        row.reset->setEnabled(overridden);
        // Hidden but keeping its place, so the rows do not shift.
        QSizePolicy policy = row.reset->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row.reset->setSizePolicy(policy);
        row.reset->setVisible(overridden);
    }
    if (resetAllButton_) resetAllButton_->setEnabled(!overrides_.empty());
}

} // namespace tarlo
