#include "app/shell/DocumentViewStandIn.h"

#include "app/devtools/LayoutTuner.h"
#include "app/document/DocumentBuffer.h"
#include "app/shell/DiagramColumn.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/theme/PaletteWatch.h"
#include "engine/io/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

namespace tarlo {

LayoutTuner& sharedLayoutTuner() {
    static LayoutTuner* tuner = new LayoutTuner; // lives as long as the application
    return *tuner;
}

DocumentViewStandIn::DocumentViewStandIn(std::string path, QUndoGroup* undoGroup, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), undoStack_(new QUndoStack(this)),
      buffer_(new DocumentBuffer(path_, this)), palette_(new PaletteWatch(path_, this)), error_(new QLabel(this)) {
    if (undoGroup) {
        undoGroup->addStack(undoStack_);
        undoGroup->setActiveStack(undoStack_);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->hide();
    layout->addWidget(error_);

    buffer_->setUndoStack(undoStack_);
    buffer_->setPaneOpenQuery([] { return false; });
    connect(buffer_, &DocumentBuffer::documentChanged, this, &DocumentViewStandIn::showDocument);
    connect(buffer_, &DocumentBuffer::loadErrorChanged, this, &DocumentViewStandIn::showDocument);
    connect(buffer_, &DocumentBuffer::writeFailureMessageChanged, this, &DocumentViewStandIn::reportWriteFailure);
    connect(palette_, &PaletteWatch::themeChanged, this, &DocumentViewStandIn::showDocument);
    connect(&sharedLayoutTuner(), &LayoutTuner::configChanged, this, &DocumentViewStandIn::showDocument);
    buffer_->load();
    buffer_->startWatching([this] { buffer_->reloadFromDisk(false); });
    showDocument();
}

DocumentViewStandIn::~DocumentViewStandIn() {
    buffer_->stop();
}

std::optional<std::string> DocumentViewStandIn::loadError() const {
    if (!buffer_->loadError()) return std::nullopt;
    return buffer_->loadError()->toStdString();
}

void DocumentViewStandIn::showDocument() {
    if (buffer_->loadError() || !buffer_->document()) {
        document_.reset();
        if (column_) column_->deleteLater();
        column_ = nullptr;
        QString name = QString::fromStdString(std::filesystem::path(path_).filename().string());
        error_->setText("Couldn't open " + name + "\n\n" + buffer_->loadError().value_or("The document is not loaded."));
        error_->show();
        emit documentChanged();
        return;
    }
    error_->hide();
    document_ = std::make_shared<const TarloDocument>(*buffer_->document());
    int scroll = column_ ? column_->verticalScrollBar()->value() : 0;
    auto* column = new DiagramColumn(document_->diagrams(), palette_->theme(), sharedLayoutTuner().config(), this);
    layout()->addWidget(column);
    if (column_) column_->deleteLater();
    column_ = column;
    column_->verticalScrollBar()->setValue(scroll);
    emit documentChanged();
}

// A write that failed is shown; at quit nothing can be shown, so the text goes to a recovery
// copy in the app-data folder, named on standard error.
void DocumentViewStandIn::reportWriteFailure() {
    std::optional<QString> message = buffer_->writeFailureMessage();
    if (!message) return;
    buffer_->clearWriteFailureMessage();
    if (!QuitRoutine::shared().isQuitting()) {
        showAlert(window(), "Couldn't Save Edit", *message);
        return;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Recovered";
    QString name = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-") +
                   QString::fromStdString(std::filesystem::path(path_).filename().string());
    try {
        createDirectories(folder.toStdString());
        writeFileAtomically(QDir(folder).filePath(name).toStdString(), buffer_->diskText());
        std::cerr << "tarlo: " << message->toStdString() << "\ntarlo: your text was kept in "
                  << QDir(folder).filePath(name).toStdString() << '\n';
    } catch (const FileError& e) {
        std::cerr << "tarlo: " << message->toStdString() << "\ntarlo: no recovery copy either: " << e.what() << '\n';
    }
}

} // namespace tarlo
