#pragma once
// The app's windows by scene: the launcher and the acknowledgements exist at most once, a "doc"
// window once per path. Opening one that exists brings it to the front.

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

class QMainWindow;

namespace tarlo {

class DocWindow;

class WindowRegistry : public QObject {
    Q_OBJECT
  public:
    static WindowRegistry& shared();

    QMainWindow* openLauncher();
    QMainWindow* openAcknowledgements();
    // The tuning panel over the shared layout constants (Developer menu).
    QWidget* openLayoutTuner();
    // The node and colour gallery (Developer menu), at most one.
    QMainWindow* openNodeGallery();
    // A "doc" window for path; an open window already showing or opened on it comes forward.
    DocWindow* openDoc(const QString& path);
    // Brings forward the shown or minimised window whose document is path (symbolic links
    // resolved, dot components removed); false when none is.
    bool bringDocumentWindowToFront(const QString& path);

    // The window of a workspace record; the one already open for the id comes forward.
    QMainWindow* openWorkspace(const std::string& projectID);
    // Opens the workspaces open at the last quit, once per process; closes the launcher when it
    // opened any. Nothing under tests or previews.
    void restoreWorkspaces();

    // A folder or document named from outside (the command line, a second start) opens as a
    // workspace, so the launcher, Open Recent and the next start know it: the workspace that has
    // the folder, or the one holding the document (which it then shows); else a new one on the
    // folder (the document's folder). Anything else opens a "doc" window.
    QMainWindow* openFromOutside(const QString& path);
    // Opens each queued outside open, in order.
    void drainExternalOpens();

    QList<QMainWindow*> windows() const;

  private:
    WindowRegistry();
    QPointer<QMainWindow> launcher_, acknowledgements_, gallery_;
    QPointer<QWidget> tuner_;
};

// Raises, un-minimises and activates a window.
void bringToFront(QWidget* window);

} // namespace tarlo
