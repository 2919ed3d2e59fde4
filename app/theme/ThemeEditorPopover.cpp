/*
 * Shows a row for each editable palette colour and saves the user's changes to the folder's
 * palette file. loadOverrides() fills overrides_ from the file, and setColor(), reset() and
 * resetAll() change that map, redraw the rows and start a timer. When the timer fires, or at once
 * on flush(), writeConfig() reads the file again and merges the overrides into its current text.
 * refusal_ links reading and writing: while it holds a reason, the wells are disabled and nothing
 * is written.
 */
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
#include <filesystem>

namespace tarlo {

namespace {

constexpr int writeDelayMs = 200;

// The palette file's text, empty when there is none; a file there that the palette reader
// refuses (a link out of its folder, a FIFO, a device, too large, not UTF-8) throws FileError.
std::string currentText(const std::string& path) {
    std::error_code ec;
    // Looks at the link itself, so a link leading nowhere is not taken for a missing file but goes
    // to the reader.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return {};
    return readPaletteConfigFile(path);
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
    // The timer writes the copy made when the write was scheduled.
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
    refusalLabel_ = new QLabel;
    refusalLabel_->setWordWrap(true);
    refusalLabel_->setContentsMargins(12, 0, 12, 8);
    refusalLabel_->setTextFormat(Qt::PlainText);
    refusalLabel_->hide();
    layout->addWidget(refusalLabel_);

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
            // A cancelled dialog returns an invalid colour, which must not become an override.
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
        // The row holds plain pointers; the widgets belong to list, which deletes them.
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

    // Comes last because it fills refusalLabel_, the rows and the reset button made above.
    loadOverrides();
}

std::string ThemeEditorPopover::targetPath() const {
    // Looked up at each call, so a palette file that has appeared nearer to the folder since is
    // the one used.
    return findPaletteConfig(folderPath_).value_or(folderPath_ + "/tarlo.config");
}

void ThemeEditorPopover::loadOverrides() {
    std::string target = targetPath();
    refusal_.clear();
    try {
        overrides_ = parsePaletteConfig(currentText(target));
    } catch (const FileError& e) {
        // With no overrides the rows show the built-in colours and offer no reset, which suits a
        // file that is not in use.
        overrides_.clear();
        refusal_ =
            tr("%1 is not used: %2.").arg(QString::fromStdString(target), QString::fromStdString(e.reason));
    }
    refusalLabel_->setText(refusal_);
    refusalLabel_->setVisible(!refusal_.isEmpty());
    refreshRows();
}

ColorScheme ThemeEditorPopover::scheme() const {
    // Lightness runs from 0 to 255: a window colour of 40 gives dark, one of 240 gives light.
    return palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QColor ThemeEditorPopover::color(const std::string& name) const {
    if (auto it = overrides_.find(name); it != overrides_.end()) return it->second.in(scheme());
    // at() throws for an unknown name, so callers must pass one of the built-in names.
    return builtinNamedColors().at(name).in(scheme());
}

void ThemeEditorPopover::setColor(const std::string& name, const QColor& color) {
    // A picked colour applies to both appearances, as the file holds one hexadecimal value for a
    // name.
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
    // Starting a running timer restarts it, so quick changes end in one write: changes at 0, 100
    // and 150 ms are written at 350 ms.
    writeTimer_.start();
}

void ThemeEditorPopover::flush() {
    // Stopped first, or the waiting write would follow this one.
    writeTimer_.stop();
    writeConfig(overrides_);
}

void ThemeEditorPopover::hideEvent(QHideEvent* event) {
    // Hiding may come before the 200 ms are over; this saves the last change.
    flush();
    QFrame::hideEvent(event);
}

void ThemeEditorPopover::writeConfig(const ColorPalette& overrides) {
    // A file the editor could not read holds lines it never saw: it is left as it is.
    if (!refusal_.isEmpty()) return;
    std::string target = targetPath();
    std::string current;
    try {
        // Read again rather than kept from loading, so lines added to the file in the meantime are
        // merged and not overwritten.
        current = currentText(target);
    } catch (const FileError&) {
        return; // replaced since it was read by something the reader refuses
    }
    std::string text = writePaletteConfig(current, overrides, scheme());
    // Failures leave the popover as the user left it; nothing is shown.
    if (text.empty()) {
        // Empty text means no line is left to keep, so the file goes and the folder falls back to
        // a palette further up or the built-in one.
        std::remove(target.c_str());
        return;
    }
    // The reader let a link through only when it stays inside its folder: the file it leads to
    // is written, and the repository keeps its link.
    std::error_code ec;
    bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec));
    try {
        writeFileAtomically(target, text, link);
    } catch (const FileError&) {}
}

void ThemeEditorPopover::reveal() {
    std::string target = targetPath();
    // Without a palette file there is nothing to select, so the folder itself is shown.
    QString shown = QString::fromStdString(fileExists(target) ? target : folderPath_);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(shown).toString()} << QString();
    // Does not wait for a reply, so a slow file manager cannot freeze the window.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void ThemeEditorPopover::refreshRows() {
    for (Row& row : rows_) {
        bool overridden = overrides_.count(row.name) != 0;
        row.well->setIcon(swatch(color(row.name)));
        row.label->setForegroundRole(overridden ? QPalette::WindowText : QPalette::PlaceholderText);
        // While the file is refused a picked colour could not be saved, so picking is turned off.
        row.well->setEnabled(refusal_.isEmpty());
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
