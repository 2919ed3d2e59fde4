/*
 * Turns a diagram request into clipboard data or a saved file, and builds the menu that offers
 * both. Bitmaps for copy and save come from renderImage, which reports failure as an empty result,
 * while SVG and PDF come from DiagramExport::renderVector, whose exceptions are caught at each
 * call. On a save, the extension of the chosen path decides between the two. Questions and alerts
 * go through the shared ExportPrompts, so the copy and save code opens no dialog itself.
 */
#include "app/canvas/DiagramImageActions.h"

#include "app/diagram/DiagramExport.h"
#include "app/diagram/OutputFormat.h"
#include "engine/io/FileIO.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include <memory>

namespace tarlo {

namespace {

constexpr double kImageScale = 2;
constexpr double kPngQuality = 0.9;

// A thrown std::exception and a null image both become nullopt, so callers have one failure to
// test and word their own alert.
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

// The formats a diagram is saved in, in the order the save dialog offers them.
struct SaveFormat {
    OutputFormat format;
    const char* filter;
};
constexpr SaveFormat kSaveFormats[] = {
    {OutputFormat::png, "PNG image (*.png)"},
    {OutputFormat::svg, "SVG image (*.svg)"},
    {OutputFormat::pdf, "PDF document (*.pdf)"},
};

// Only the last suffix counts, in any case: "a.b.SVG" is svg. No suffix, or an unlisted one such
// as "chart.jpg", gives png.
OutputFormat savedFormat(const QString& path) {
    QString suffix = QFileInfo(path).suffix().toLower();
    for (const SaveFormat& f : kSaveFormats)
        if (suffix == QLatin1String(fileExtension(f.format).data())) return f.format;
    return OutputFormat::png;
}

QString upperName(OutputFormat format) {
    return QString::fromLatin1(formatName(format).data()).toUpper();
}

} // namespace

ExportPrompts& ExportPrompts::shared() {
    // Built on the first call and returned by reference, so prompts assigned here stay in force
    // for later calls.
    static ExportPrompts prompts{
        [](const QString& proposed) -> std::optional<QString> {
            QStringList filters;
            for (const SaveFormat& f : kSaveFormats) filters << f.filter;
            QString selected = filters[0];
            // Preselects the filter matching the proposed extension; the dialog then overwrites
            // selected with the user's choice, which is read below.
            for (const SaveFormat& f : kSaveFormats)
                if (f.format == savedFormat(proposed)) selected = f.filter;
            QString path = QFileDialog::getSaveFileName(dialogParent(), QString(), proposed,
                                                        filters.join(";;"), &selected);
            if (path.isEmpty()) return std::nullopt;
            // A name typed without an extension takes the chosen type's.
            QString suffix = QFileInfo(path).suffix().toLower();
            // Any other suffix is kept as part of the name: "plan.v2" with the SVG filter becomes
            // "plan.v2.svg". A format added to kSaveFormats must be added to this test too.
            if (suffix != "png" && suffix != "svg" && suffix != "pdf")
                for (const SaveFormat& f : kSaveFormats)
                    if (selected == f.filter)
                        path += "." + QString::fromLatin1(fileExtension(f.format).data());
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
    // A failed PNG encoding only leaves out this entry; the bitmap set next is still offered.
    if (std::optional<QByteArray> png = encodeImage(*image, OutputFormat::png, kPngQuality))
        data->setData("image/png", *png);
    data->setImageData(*image);
    try {
        data->setData("image/svg+xml",
                      DiagramExport::renderVector(request.diagram, request.theme, request.scheme, kImageScale,
                                                  OutputFormat::svg, {}, request.laid));
    } catch (const std::exception&) {
        // The bitmap alone still copies.
    }
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void saveDiagramImage(const DiagramImageRequest& request, const QString& proposed, const std::string& title) {
    ExportPrompts& prompts = ExportPrompts::shared();
    // Asked before rendering, because the answer picks the format and a cancel then costs no
    // drawing.
    std::optional<QString> target = prompts.askSaveLocation(proposed);
    if (!target) return;
    const OutputFormat format = savedFormat(*target);
    std::optional<QByteArray> bytes;
    if (isVector(format)) {
        try {
            // An exception leaves bytes empty, which the check below reports.
            bytes = DiagramExport::renderVector(request.diagram, request.theme, request.scheme, kImageScale,
                                                format, title, request.laid);
        } catch (const std::exception&) {}
        if (!bytes) return prompts.exportFailed("Couldn't render this diagram to an image.");
    } else {
        std::optional<QImage> image = renderImage(request);
        if (!image) return prompts.exportFailed("Couldn't render this diagram to an image.");
        bytes = encodeImage(*image, format, kPngQuality);
        if (!bytes)
            return prompts.exportFailed("Couldn't encode this diagram as a " + upperName(format) + ".");
    }
    try {
        // The view carries an explicit length, so zero bytes inside a PNG or PDF do not cut it
        // short.
        writeFileAtomically(target->toStdString(),
                            std::string_view(bytes->constData(), size_t(bytes->size())));
    } catch (const FileError& e) {
        QString why = QString::fromStdString(e.reason.empty() ? e.what() : e.reason);
        prompts.exportFailed("Couldn't save the " + upperName(format) + " to " +
                             QFileInfo(*target).fileName() + ": " + why);
    }
}

void saveDiagramPNG(const DiagramImageRequest& request, const std::string& title) {
    saveDiagramImage(request, QString::fromStdString(sanitizedFileName(title)) + ".png", title);
}

// The values are taken now, as the menu is built.
QMenu* diagramImageMenu(const DiagramImageRequest& request, const QString& proposed, const std::string& title,
                        QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The request only refers to its diagram and theme, which may be gone when an action fires, so
    // the menu's actions share copies.
    auto diagram = std::make_shared<const Diagram>(request.diagram);
    auto theme = std::make_shared<const TarloTheme>(request.theme);
    // The captured request owns its other fields, but its two references still point at the
    // caller's objects; each action therefore gets a new request over the shared copies.
    auto made = [=] {
        return DiagramImageRequest{*diagram, *theme, request.sourceDir, request.scheme, request.laid};
    };
    menu->addAction("Copy Image", [=] { copyDiagramImage(made()); });
    menu->addAction("Save Image\u2026", [=] { saveDiagramImage(made(), proposed, title); });
    return menu;
}

} // namespace tarlo
