#include "app/canvas/DiagramImageActions.h"

#include "app/diagram/DiagramExport.h"
#include "app/diagram/OutputFormat.h"
#include "engine/io/FileIO.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>

namespace tarlo {

namespace {

constexpr double kImageScale = 2;
constexpr double kPngQuality = 0.9;

std::optional<QImage> renderImage(const DiagramImageRequest& r) {
    try {
        QImage image = DiagramExport::render(r.diagram, r.theme, r.sourceDir, r.scheme, kImageScale, r.laid);
        if (image.isNull()) return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

} // namespace

ExportPrompts& ExportPrompts::shared() {
    static ExportPrompts prompts{
        [](const QString& proposed) -> std::optional<QString> {
            QString path =
                QFileDialog::getSaveFileName(dialogParent(), QString(), proposed, "PNG image (*.png)");
            if (path.isEmpty()) return std::nullopt;
            return path;
        },
        [](const QString& text) { QMessageBox::warning(dialogParent(), "Export Failed", text); },
    };
    return prompts;
}

void copyDiagramImage(const DiagramImageRequest& request) {
    ExportPrompts& prompts = ExportPrompts::shared();
    std::optional<QImage> image = renderImage(request);
    if (!image) {
        prompts.exportFailed("Couldn't render this diagram to an image.");
        return;
    }
    auto* data = new QMimeData;
    if (std::optional<QByteArray> png = encodeImage(*image, OutputFormat::png, kPngQuality))
        data->setData("image/png", *png);
    data->setImageData(*image);
    QApplication::clipboard()->setMimeData(data);
}

void saveDiagramPNG(const DiagramImageRequest& request, const std::string& title) {
    ExportPrompts& prompts = ExportPrompts::shared();
    std::optional<QImage> image = renderImage(request);
    if (!image) {
        prompts.exportFailed("Couldn't render this diagram to an image.");
        return;
    }
    std::optional<QByteArray> png = encodeImage(*image, OutputFormat::png, kPngQuality);
    if (!png) {
        prompts.exportFailed("Couldn't encode this diagram as a PNG.");
        return;
    }
    std::optional<QString> target =
        prompts.askSaveLocation(QString::fromStdString(sanitizedFileName(title)) + ".png");
    if (!target) return;
    try {
        writeFileAtomically(target->toStdString(), std::string_view(png->constData(), size_t(png->size())));
    } catch (const FileError& e) {
        QString why = QString::fromStdString(e.reason.empty() ? e.what() : e.reason);
        prompts.exportFailed("Couldn't save the PNG to " + QFileInfo(*target).fileName() + ": " + why);
    }
}

} // namespace tarlo
