#pragma once
// The menu bar of every window, built from one model. Item states are recomputed from the
// window's focused values whenever a menu opens, the window is activated or its state changes,
// so a disabled action also leaves its shortcut unused.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QUndoGroup;
class QFileDialog;
class QMainWindow;
class QMenu;
class QWidget;

namespace tarlo {

class FocusedValuesSource;

// The text surface of window that has the keyboard (a field, a table cell, the prose editor or
// the source pane, also inside a canvas; a prose card's selected text; the terminal), or null;
// what the pasteboard items can do with it.
QObject* focusedTextSurface(QWidget* window);
struct TextSurfaceState {
    bool selectsAll = false; // has a "selectAll"
    bool editable = false;   // its selected text can be cut
    bool pastable = false;   // takes a "paste"
    bool selection = false;  // has text to "copy"
};
TextSurfaceState textSurfaceState(const QObject* surface);

// The chooser of "Open…": a short title, several files, Markdown documents by name in any case.
void configureOpenDialog(QFileDialog& dialog);

class MenuModel : public QObject {
    Q_OBJECT
  public:
    // Gives window its menu bar; source (may be null) is the window's focused values.
    static MenuModel* install(QMainWindow* window, const FocusedValuesSource* source);

    // Recomputes enabled and ticked states.
    void refresh();
    // The action titled text, searched through all menus (for tests).
    QAction* action(const QString& text) const;
    // Edit ▸ "Undo Change by …": takes back the newest change another program made.
    QAction* undoOutsideAction() const { return undoOutside_; }
    static inline const QString kUndoOutsideTitle = QStringLiteral("Undo Change by %1");

    // "Open Recent": one item per workspace, in the library's order.
    QMenu* recentMenu() const { return recent_; }

    // The file chooser of "Open…"; tests replace it.
    using OpenPanel = std::function<QStringList(QWidget* parent)>;
    static void setOpenPanel(OpenPanel panel);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MenuModel(QMainWindow* window, const FocusedValuesSource* source);
    void build();
    void rebuildRecent();
    void refreshUndo();
    QAction* add(QMenu* menu, const QString& text, std::function<void()> run,
                 const QKeySequence& shortcut = {});

    QMainWindow* window_;
    const FocusedValuesSource* source_;
    QList<QAction*> actions_;
    struct Switch {
        QAction* action;
        const char* key;
        bool fallback;
    };
    std::vector<Switch> switches_; // the Developer menu's stored switches
    QAction *back_{}, *forward_{}, *find_{}, *findNext_{}, *findPrevious_{};
    QAction *showFileViewer_{}, *showEditor_{}, *showTerminal_{}, *canvasMode_{}, *documentMode_{}, *fit_{},
        *actualSize_{}, *lightMode_{}, *darkMode_{}, *canvasEdit_{}, *resetCanvas_{}, *undo_{}, *redo_{},
        *newTarlo_{}, *addFolder_{}, *cut_{}, *copy_{}, *paste_{}, *selectAll_{}, *undoOutside_{};
    QPointer<QUndoGroup> undoGroup_;
    QMenu* recent_{};
    QMenu* exportMenu_{};
};

} // namespace tarlo
