#pragma once
// The document window's toolbar after the document switcher: present, hints, view mode (".tarlo.md"
// only), a fixed spacer, comment mode, copy and clear comments (while there are comments), and
// the source and terminal buttons (while the side pane is closed). Items appear and disappear
// with their conditions; tooltips name Ctrl where the shortcut uses it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QToolBar;

namespace tarlo {

class DocumentView;

// The display name of a terminal agent setting: "clod" and anything unknown read "claude".
QString terminalAgentName(const QString& raw);

class DocumentToolbar : public QObject {
    Q_OBJECT
  public:
    // Adds the items to bar, after whatever it already holds.
    explicit DocumentToolbar(QToolBar* bar);

    // The view the items act on; null hides them.
    void setView(DocumentView* view);
    // Whether the side pane is open (the source and terminal buttons hide while it is).
    std::function<bool()> paneOpen;
    std::function<void()> toggleEditor;
    std::function<void()> toggleTerminal;

    // Rebuilds the items from the view's state.
    void refresh();
    // The shown items' tooltips in order ("" for the spacer), for tests and accessibility.
    std::vector<QString> shownItems() const;
    QAction* action(const QString& tooltipStart) const;

  protected:
    // A new palette (light or dark chosen, the desktop's changed) redraws the icons in its colour.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void copyComments();
    void clearComments();

    QToolBar* bar_;
    QPointer<DocumentView> view_;
    std::vector<QAction*> items_;
};

} // namespace tarlo
