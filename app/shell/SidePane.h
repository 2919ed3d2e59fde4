#pragma once
// The document window's side pane: a header (the source tab named after the file, the agent
// menu, the hide button), then the source editor and the terminal stacked in one place. The tab
// in front is the only one shown; the other keeps its caret, scroll and process but takes no
// clicks. The pane's state lives in the window's TerminalSession; the pane only shows it.

#include "app/editors/TerminalSession.h"
#include "app/theme/ColorScheme.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace tarlo {

class DocumentBuffer;
class TarloEditorPane;
class TerminalPane;
struct EditorPositionBox;

// The agent the terminal button starts: the setting's raw value, anything unknown meaning clod.
TerminalAgent defaultTerminalAgent();
QString agentDisplayName(TerminalAgent agent);
// The agent's square icon of the given side.
QIcon agentIcon(TerminalAgent agent, int size, const QColor& foreground);

class SidePane : public QWidget {
    Q_OBJECT
  public:
    static constexpr int headerHeight = 52;

    SidePane(TerminalSession* session, DocumentBuffer* buffer, EditorPositionBox* position,
             const QString& fileName, ColorScheme scheme, QWidget* parent = nullptr);
    ~SidePane() override;

    // Starts an agent in the terminal (the view's launchAgent).
    std::function<void(TerminalAgent)> launchAgent;
    // The hide button.
    std::function<void()> hidePane;

    // Sizes the pane and its file-name label to the width.
    void setPaneWidth(int width);
    // The file-name label's room: pane width - 220, within 70..200.
    static int labelWidth(int paneWidth);
    void setScheme(ColorScheme scheme);

    TarloEditorPane* editor() const { return editor_; }
    // The terminal's host while one runs; null otherwise.
    TerminalPane* terminal() const { return terminal_; }
    QToolButton* sourceTab() const { return sourceTab_; }
    QToolButton* agentButton() const { return agentButton_; }
    QToolButton* hideButton() const { return hideButton_; }
    QLabel* fileLabel() const { return fileLabel_; }

  protected:
    // Light or dark chosen: the header's glyphs and button colours follow at once.
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void paintGlyphs();
    void fillAgentMenu();
    void agentPrimaryAction();
    void chooseAgent(TerminalAgent agent);
    void releaseTerminal();

    TerminalSession* session_;
    DocumentBuffer* buffer_;
    QString fileName_;
    ColorScheme scheme_;
    QWidget* header_;
    QToolButton* sourceTab_;
    QLabel* tabIcon_;
    QLabel* fileLabel_;
    QToolButton* agentButton_;
    QToolButton* hideButton_;
    QStackedLayout* content_;
    TarloEditorPane* editor_;
    QWidget* terminalPage_;
    TerminalPane* terminal_ = nullptr;
};

// The resize strip over the pane's leading edge: 10 points wide around a 1-point line. A drag
// of at least 10 points resizes the pane (leftwards widens it) through EditorPaneLayout.
class PaneDivider : public QWidget {
    Q_OBJECT
  public:
    explicit PaneDivider(QWidget* parent = nullptr);
    // The width of the whole document area the pane shares.
    std::function<double()> documentWidth;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::optional<QPointF> pressAt_;
    bool dragging_ = false;
};

} // namespace tarlo
