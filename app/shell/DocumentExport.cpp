/*
 * Exports a document by running the render tool inside this process and reading its printed lines
 * to learn what was written. A menu action fetches the active document and a folder, remembered or
 * asked for, and passes both to startExport(). That waits for the save where the document offers
 * it, then runs exportDocument() and exportReport() on a pool thread and posts the sentence back
 * to the main thread. The remembered folder and the folder panel are shared by all windows.
 */
#include "app/shell/DocumentExport.h"

#include "app/shell/FullTool.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <sstream>

namespace tarlo {

namespace {

// Changing this key loses the folder that users have already chosen.
constexpr const char* kExportFolderSetting = "tarlo.exportFolder";

// The tool's lines of the files it wrote ("tarlo: rendered <path>", "tarlo: exported <path>"),
// and of what went wrong ("tarlo: <message>").
std::vector<std::string> linesAfter(const std::string& text, const std::vector<std::string>& prefixes) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        for (const std::string& prefix : prefixes)
            if (line.starts_with(prefix)) {
                // With the prefix "tarlo: rendered ", the line "tarlo: rendered /a/x.png" yields
                // "/a/x.png". Lines that match no prefix are dropped, and the order of the output
                // is kept.
                found.push_back(line.substr(prefix.size()));
                // One entry per line, even if a later prefix would match as well.
                break;
            }
    return found;
}

} // namespace

// The text serves both as the menu item and inside the progress notice, as in "Exporting Diagrams
// as PNG…", so it has to read well in both.
QString exportTitle(ExportChoice choice) {
    switch (choice) {
    case ExportChoice::diagramsPNG: return "Diagrams as PNG";
    case ExportChoice::diagramsSVG: return "Diagrams as SVG";
    case ExportChoice::diagramsPDF: return "Diagrams as PDF";
    case ExportChoice::documentPDF: return "Document as PDF";
    case ExportChoice::pageHTML: return "Page as HTML";
    }
    return {};
}

// Blocks until the tool has finished, which is why startExport() calls it from a worker. The
// switch picks the command and format; the output place is added here for a page and after the
// switch for the rest.
ExportResult exportDocument(const std::string& documentPath, ExportChoice choice, const std::string& folder) {
    RenderCLI::Args args;
    switch (choice) {
    case ExportChoice::diagramsPNG: args = {"render", documentPath, "--format", "png"}; break;
    case ExportChoice::diagramsSVG: args = {"render", documentPath, "--format", "svg"}; break;
    case ExportChoice::diagramsPDF: args = {"render", documentPath, "--format", "pdf"}; break;
    case ExportChoice::documentPDF: args = {"render", documentPath, "--whole-doc", "--format", "pdf"}; break;
    case ExportChoice::pageHTML: {
        std::error_code ec;
        // The error_code form keeps a failure from throwing; a folder that already exists is no
        // error.
        std::filesystem::create_directories(folder, ec);
        std::string name = std::filesystem::path(documentPath).filename().string();
        // The longer suffix is tried first: "plan.tarlo.md" becomes "plan", where ".md" first
        // would leave "plan.tarlo". The size test keeps a file named just ".md" from ending up
        // with an empty name.
        for (std::string_view suffix : {".tarlo.md", ".md"})
            if (name.size() > suffix.size() && name.ends_with(suffix)) {
                name.resize(name.size() - suffix.size());
                break;
            }
        args = {"export-html", documentPath, "-o",
                (std::filesystem::path(folder) / (name + ".html")).string()};
        break;
    }
    }
    // A page already has its full file path after -o; the render commands take a folder and name
    // their files themselves.
    if (choice != ExportChoice::pageHTML) args.insert(args.end(), {"--out-dir", folder});
    // The tool's words are run as typed: the first is the command.
    args.insert(args.begin(), "tarlo");
    std::ostringstream out, err;
    std::optional<int> status = RenderCLI::runIfRequested(args, out, err);
    ExportResult result;
    result.written = linesAfter(out.str(), {"tarlo: rendered ", "tarlo: exported "});
    // A run that ends with status 0 but names no file also counts as failed. Files and an error
    // can come together: two files written before a non-zero status give both paths and the first
    // error line.
    if (!status || *status != 0 || result.written.empty()) {
        std::vector<std::string> errors = linesAfter(err.str(), {"tarlo: "});
        result.error = errors.empty() ? std::string("nothing was written") : errors.front();
    }
    return result;
}

// Three files and no error give "Exported 3 files to /a/out."; an error beside written files is
// added after a semicolon. With no file written, only the error is told.
QString exportReport(const ExportResult& result, const std::string& folder) {
    QString where = QDir::toNativeSeparators(QString::fromStdString(folder));
    if (result.written.empty())
        return QStringLiteral("Export failed: %1.").arg(QString::fromStdString(result.error));
    QString what = result.written.size() == 1
                       ? QFileInfo(QString::fromStdString(result.written.front())).fileName()
                       : QStringLiteral("%1 files").arg(result.written.size());
    // Both values go in with one arg() call, so a file name that contains "%2" is not itself taken
    // for a placeholder.
    QString report = QStringLiteral("Exported %1 to %2").arg(what, where);
    if (!result.error.empty()) report += QStringLiteral("; %1").arg(QString::fromStdString(result.error));
    return report + '.';
}

std::optional<std::string> rememberedExportFolder() {
    QString folder = QSettings().value(kExportFolderSetting).toString();
    // A folder deleted since it was chosen counts as not remembered, so the next export asks
    // again.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return std::nullopt;
    return folder.toStdString();
}

void rememberExportFolder(const std::string& folder) {
    QSettings().setValue(kExportFolderSetting, QString::fromStdString(folder));
}

namespace {

// Returns a reference to the one panel function, which setExportFolderPanel() assigns through.
// Nothing locks it, so it belongs to the main thread, as the dialog does.
ExportFolderPanel& folderPanel() {
    static ExportFolderPanel panel = [](QWidget* parent,
                                        const std::string& proposed) -> std::optional<std::string> {
        QString chosen =
            QFileDialog::getExistingDirectory(parent, "Export Folder", QString::fromStdString(proposed));
        // A cancelled dialog returns an empty string, which becomes no answer.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    };
    return panel;
}

// Asks for the folder, proposing the remembered one, else "assets" beside the document (where
// the render command writes by default); remembers the answer.
std::optional<std::string> askFolder(QWidget* window, const std::string& documentPath) {
    std::optional<std::string> proposed = rememberedExportFolder();
    // For "/a/b/doc.md" this proposes "/a/b/assets", whether or not that folder exists yet.
    if (!proposed) proposed = (std::filesystem::path(documentPath).parent_path() / "assets").string();
    std::optional<std::string> chosen = folderPanel()(window, *proposed);
    // Cancelling leaves the folder remembered before as it was.
    if (chosen) rememberExportFolder(*chosen);
    return chosen;
}

// The file holds what the window shows first; then the tool writes the export on a worker, so
// a long document never holds the window, and the strip says when it is done.
void startExport(const ActiveDocument& d, ExportChoice choice, const std::string& folder) {
    auto tell = d.tell;
    if (tell) tell(QStringLiteral("Exporting %1…").arg(exportTitle(choice)));
    // Captures copies, not d, because the save and the worker can finish after the caller's
    // ActiveDocument is gone. A problem passed in means the save failed, and nothing is exported.
    auto run = [tell, path = d.path, choice, folder](const std::optional<QString>& problem) {
        if (problem) {
            if (tell) tell(QStringLiteral("Export failed: %1.").arg(*problem));
            return;
        }
        QThreadPool::globalInstance()->start([tell, path, choice, folder] {
            auto said = std::make_shared<QString>(exportReport(exportDocument(path, choice, folder), folder));
            // tell is called on the main thread, never from the worker. The context is the
            // application and not the window, so the call can arrive after the window has closed,
            // and tell must allow for that.
            QMetaObject::invokeMethod(
                qApp,
                [tell, said] {
                    if (tell) tell(*said);
                },
                Qt::QueuedConnection);
        });
    };
    // Without a whenSaved hook the export starts at once from the file as it is on disk.
    if (d.whenSaved)
        d.whenSaved(run);
    else
        run(std::nullopt);
}

} // namespace

void setExportFolderPanel(ExportFolderPanel panel) {
    // Replaces the panel for every window. It must hold a callable function, since askFolder()
    // calls it without a check.
    folderPanel() = std::move(panel);
}

QMenu* addExportMenu(QMenu* menu, QWidget* window, std::function<std::optional<ActiveDocument>()> active) {
    QMenu* submenu = menu->addMenu("Export");
    for (ExportChoice choice :
         {ExportChoice::diagramsPNG, ExportChoice::diagramsSVG, ExportChoice::diagramsPDF,
          ExportChoice::documentPDF, ExportChoice::pageHTML}) {
        QAction* action = submenu->addAction(exportTitle(choice));
        // The active document is fetched when the action fires, not when the menu is built, so one
        // menu serves whatever is on show then. Using window as the context ends the connection
        // with the window.
        QObject::connect(action, &QAction::triggered, window, [window, active, choice] {
            std::optional<ActiveDocument> d = active();
            if (!d || d->path.empty()) return;
            std::optional<std::string> folder = rememberedExportFolder();
            // The dialog appears only while no usable folder is remembered; later exports go
            // straight to that folder.
            if (!folder) folder = askFolder(window, d->path);
            if (!folder) return;
            startExport(*d, choice, *folder);
        });
    }
    submenu->addSeparator();
    QAction* choose = submenu->addAction("Choose Export Folder…");
    // Asks even when a folder is remembered, and exports nothing itself. A cancelled dialog
    // changes nothing and gives no notice.
    QObject::connect(choose, &QAction::triggered, window, [window, active] {
        std::optional<ActiveDocument> d = active();
        if (!d || d->path.empty()) return;
        if (std::optional<std::string> folder = askFolder(window, d->path); folder && d->tell)
            d->tell(QStringLiteral("Exports go to %1.").arg(QString::fromStdString(*folder)));
    });
    return submenu;
}

} // namespace tarlo
