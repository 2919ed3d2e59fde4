#include "app/shell/DocumentViewStandIn.h"

#include "app/shell/DiagramColumn.h"
#include "engine/io/FileIO.h"
#include "engine/parse/Tarlo.h"
#include "engine/text/Text.h"

#include <QLabel>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include <filesystem>

namespace tarlo {

namespace {

constexpr size_t kMaxDocumentBytes = 32 * 1024 * 1024;

} // namespace

DocumentViewStandIn::DocumentViewStandIn(std::string path, QUndoGroup* undoGroup, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), undoStack_(new QUndoStack(this)) {
    if (undoGroup) {
        undoGroup->addStack(undoStack_);
        undoGroup->setActiveStack(undoStack_);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    try {
        // Regular files only and a size cap: a FIFO or a huge file must not hang the window.
        std::string text = readRegularFile(path_, kMaxDocumentBytes);
        if (!isValidUtf8(text)) throw FileError(path_ + " is not UTF-8 text");
        document_ = std::make_shared<const TarloDocument>(Tarlo::parse(text));
    } catch (const std::exception& e) {
        loadError_ = e.what();
    }
    if (!document_) {
        std::string name = std::filesystem::path(path_).filename().string();
        auto* label = new QLabel(QString::fromStdString("Couldn't open " + name + "\n\n" + *loadError_), this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        return;
    }
    column_ = new DiagramColumn(document_->diagrams(), TarloTheme::load(path_), this);
    layout->addWidget(column_);
}

DocumentViewStandIn::~DocumentViewStandIn() = default;

} // namespace tarlo
