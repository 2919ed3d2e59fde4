/*
 * Shows the source editor or the session's terminal under one header of buttons. The active tab
 * and the launched agent are kept in the session: clicks change it or call the launchAgent and
 * hidePane hooks, and refresh() reads the session again to set the page, the icons and the
 * highlighted button. refresh() also keeps the hosted terminal in step with the session's current
 * view. PaneDivider works apart from this: it turns mouse drags into calls on the shared
 * EditorPaneLayout, while the pane takes its width through setPaneWidth().
 */
#include "app/shell/SidePane.h"

#include "app/document/DocumentBuffer.h"
#include "app/editors/TarloEditorPane.h"
#include "app/editors/TerminalPane.h"
#include "app/shell/SettingsWatch.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarlo {

namespace {

enum class Glyph { page, sidebar, octagon };

// Draws on a 16 x 16 grid scaled to side, in a pixmap with two pixels per point so it stays sharp
// on dense screens. For side 14 the pixmap is 28 pixels wide and the grid is scaled by 14 / 16 =
// 0.875.
QIcon glyphIcon(Glyph glyph, int side, const QColor& color) {
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 16.0, side / 16.0);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::page:
        p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
        for (double y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        break;
    case Glyph::sidebar:
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.drawLine(QPointF(10, 2.5), QPointF(10, 13.5));
        break;
    case Glyph::octagon: {
        QPolygonF shape;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees puts the corners on either side of the axes, so the shape
            // has flat sides at the top, bottom, left and right. The first corner lies at about
            // (14.0, 10.5).
            double a = (22.5 + 45 * i) * M_PI / 180;
            shape << QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a));
        }
        p.drawPolygon(shape);
        p.drawLine(QPointF(5.8, 5.8), QPointF(10.2, 10.2));
        p.drawLine(QPointF(10.2, 5.8), QPointF(5.8, 10.2));
        break;
    }
    }
    return QIcon(pixmap);
}

void setProminent(QToolButton* button, bool prominent) {
    // A style sheet's property selectors are matched when the widget is polished, so a changed
    // property shows only after unpolish and polish. The early return spares that work; a property
    // not set yet reads as false.
    if (button->property("prominent").toBool() == prominent) return;
    button->setProperty("prominent", prominent);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// Capsule buttons; a prominent one is filled with the accent colour.
constexpr const char* kHeaderStyle = R"(
QToolButton { font-size: 14px; padding: 5px 10px; border-radius: 15px; border: 1px solid palette(mid); }
QToolButton[prominent="true"] { background: palette(highlight); color: palette(highlighted-text);
                                border-color: palette(highlight); }
QToolButton#hideButton { border-radius: 16px; padding: 6px; }
QToolButton::menu-button { border: none; width: 16px; }
)";

} // namespace

// A stored name that terminalAgentFrom() does not recognise gives the same default as a missing
// setting.
TerminalAgent defaultTerminalAgent() {
    return terminalAgentFrom(SettingsWatch::value(kTerminalAgentSetting, "clod").toString().toStdString())
        .value_or(TerminalAgent::clod);
}

QString agentDisplayName(TerminalAgent agent) {
    switch (agent) {
    case TerminalAgent::clod: return "claude";
    case TerminalAgent::codex: return "codex";
    case TerminalAgent::shell: return "Terminal";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "claude";
}

// claude: its own orange mark; codex: a template glyph in the foreground colour; the shell: a
// terminal prompt at its natural size.
QIcon agentIcon(TerminalAgent agent, int size, const QColor& foreground) {
    int side = agent == TerminalAgent::shell ? 16 : size;
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 16.0, side / 16.0);
    switch (agent) {
    case TerminalAgent::clod: {
        p.setPen(QPen(QColor(0xD9, 0x77, 0x57), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Six lines through the centre, 30 degrees apart, make twelve rays; the first runs from
        // (2, 8) to (14, 8).
        for (int i = 0; i < 6; ++i) {
            double a = i * M_PI / 6;
            QPointF d(6 * std::cos(a), 6 * std::sin(a));
            p.drawLine(QPointF(8, 8) - d, QPointF(8, 8) + d);
        }
        break;
    }
    case TerminalAgent::codex:
        p.setPen(QPen(foreground, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawPolyline(QPolygonF({QPointF(5.5, 6), QPointF(7.5, 8), QPointF(5.5, 10)}));
        p.drawLine(QPointF(8.5, 10.5), QPointF(11, 10.5));
        break;
    case TerminalAgent::shell:
        p.setPen(QPen(foreground, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(4.5, 6), QPointF(7, 8), QPointF(4.5, 10)}));
        p.drawLine(QPointF(8.5, 10.5), QPointF(11.5, 10.5));
        break;
    }
    return QIcon(pixmap);
}

SidePane::SidePane(TerminalSession* session, DocumentBuffer* buffer, EditorPositionBox* position,
                   const QString& fileName, ColorScheme scheme, QWidget* parent)
    : QWidget(parent), session_(session), buffer_(buffer), fileName_(fileName), scheme_(scheme) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = header_ = new QWidget(this);
    header->setObjectName("sidePaneHeader");
    header->setFixedHeight(headerHeight);
    header->setStyleSheet(kHeaderStyle);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 6, 0);
    row->setSpacing(8);

    sourceTab_ = new QToolButton(header);
    sourceTab_->setToolTip(fileName);
    sourceTab_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The label sits in the button so its text can be elided in the middle.
    auto* tabRow = new QHBoxLayout(sourceTab_);
    tabRow->setContentsMargins(10, 0, 10, 0);
    tabRow->setSpacing(6);
    auto* tabIcon = tabIcon_ = new QLabel(sourceTab_);
    fileLabel_ = new QLabel(sourceTab_);
    // Mouse events pass through the name and the icon to the button under them, so the whole tab
    // acts as one button.
    fileLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tabIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    tabRow->addWidget(tabIcon);
    tabRow->addWidget(fileLabel_);
    connect(sourceTab_, &QToolButton::clicked, this, [this] {
        if (session_->activeTab() != EditorPaneTab::source) session_->setActiveTab(EditorPaneTab::source);
        editor_->setFocus(Qt::MouseFocusReason); // the tab clicked, typing goes to the source
    });

    agentButton_ = new QToolButton(header);
    agentButton_->setObjectName("agentButton");
    agentButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Splits the button: its main part emits clicked, its arrow opens the menu.
    agentButton_->setPopupMode(QToolButton::MenuButtonPopup);
    agentButton_->setIconSize(QSize(15, 15));
    auto* menu = new QMenu(agentButton_);
    agentButton_->setMenu(menu);
    // The menu is filled each time it opens, so its entries match the session and the palette of
    // that moment.
    connect(menu, &QMenu::aboutToShow, this, &SidePane::fillAgentMenu);
    connect(agentButton_, &QToolButton::clicked, this, &SidePane::agentPrimaryAction);

    hideButton_ = new QToolButton(header);
    hideButton_->setObjectName("hideButton");
    hideButton_->setIconSize(QSize(18, 18));
    hideButton_->setToolTip("Hide sidebar (Ctrl+])");
    connect(hideButton_, &QToolButton::clicked, this, [this] {
        // Without a hook set, the click does nothing.
        if (hidePane) hidePane();
    });

    row->addWidget(sourceTab_);
    row->addWidget(agentButton_);
    row->addStretch();
    row->addWidget(hideButton_);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    auto* body = new QWidget(this);
    content_ = new QStackedLayout(body);
    editor_ = new TarloEditorPane(buffer_, position, scheme_, body);
    terminalPage_ = new QWidget(body);
    auto* terminalLayout = new QVBoxLayout(terminalPage_);
    terminalLayout->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(editor_);
    content_->addWidget(terminalPage_);
    column->addWidget(body, 1);

    connect(session_, &TerminalSession::changed, this, &SidePane::refresh);
    connect(&SettingsWatch::shared(), &SettingsWatch::changed, this, [this](const QString& key) {
        if (key == kTerminalAgentSetting) refresh();
    });
    // Must come last: refresh() uses the buttons, the editor and the terminal page created above.
    refresh();
}

// Deletes the terminal's host here, while the pane is still whole, instead of leaving it to the
// child clean-up in QWidget's destructor.
SidePane::~SidePane() {
    releaseTerminal();
}

// The terminal outlives the pane: its host hands it back to the session, hidden, until shown again.
void SidePane::releaseTerminal() {
    // Deleting null does nothing, so this may run with no terminal hosted. The reset to null is
    // what lets refresh() create a new host later.
    delete terminal_;
    terminal_ = nullptr;
}

// The source tab's name and glyph are drawn on the accent while the tab is in front.
void SidePane::paintGlyphs() {
    QColor ink = palette().color(QPalette::WindowText);
    // Reads the property that setProminent() wrote, so the tab's prominence must be set before
    // this runs.
    bool prominent = sourceTab_->property("prominent").toBool();
    QPalette::ColorRole tabRole = prominent ? QPalette::HighlightedText : QPalette::WindowText;
    fileLabel_->setForegroundRole(tabRole);
    tabIcon_->setPixmap(glyphIcon(Glyph::page, 14, palette().color(tabRole)).pixmap(14, 14));
    hideButton_->setIcon(glyphIcon(Glyph::sidebar, 18, ink));
}

void SidePane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // The style sheet took its palette colours when it was applied: apply it again.
    header_->setStyleSheet(kHeaderStyle);
    // The icons are pixmaps with their colours already drawn in, so they have to be made again
    // too.
    refresh();
}

// The header's other parts get 220 points and the name what is left, within 70 to 200: a pane of
// 400 gives 180, one of 250 gives 70 and one of 500 gives 200.
int SidePane::labelWidth(int paneWidth) {
    return std::clamp(paneWidth - 220, 70, 200);
}

void SidePane::setPaneWidth(int width) {
    setFixedWidth(width);
    int room = labelWidth(width);
    QFontMetrics metrics(fileLabel_->font());
    QString shown = metrics.elidedText(fileName_, Qt::ElideMiddle, room);
    fileLabel_->setText(shown);
    // The label is as wide as its shown text plus 2, but no wider than the room: a text of 90 in a
    // room of 180 gets 92.
    fileLabel_->setFixedWidth(std::min(room, metrics.horizontalAdvance(shown) + 2));
    // The button holds its icon and label in a layout of its own, so it is sized from that.
    sourceTab_->setFixedWidth(sourceTab_->layout()->sizeHint().width());
}

void SidePane::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    editor_->setScheme(scheme);
    // A terminal hosted later needs no update here, as refresh() creates it with scheme_.
    if (terminal_) terminal_->setScheme(scheme);
}

// Brings the whole pane in line with the session. It can be called at any time and repeated, since
// it replaces the terminal's host only when the session's view differs from the hosted one.
void SidePane::refresh() {
    bool sourceInFront = session_->activeTab() == EditorPaneTab::source;
    // Host the session's terminal; starting another agent replaces the hosted view.
    TarloTerminalView* running = session_->launchedAgent() ? session_->terminalView() : nullptr;
    // Views are compared, not agents, so a new view for the same agent is also taken up. With no
    // agent launched, running is null and a leftover host is released.
    if (terminal_ && terminal_->view() != running) releaseTerminal();
    if (running && !terminal_) {
        terminal_ = new TerminalPane(running, scheme_, terminalPage_);
        terminalPage_->layout()->addWidget(terminal_);
        // A view handed back by an earlier host is hidden, so it has to be shown explicitly.
        running->show();
    }
    content_->setCurrentWidget(sourceInFront ? static_cast<QWidget*>(editor_) : terminalPage_);

    // Before paintGlyphs(), which picks the tab's ink from this state.
    setProminent(sourceTab_, sourceInFront);
    paintGlyphs();
    // Until an agent is launched the button names the default one, which a click would start;
    // after that it names the launched one.
    TerminalAgent shown = session_->launchedAgent().value_or(defaultTerminalAgent());
    agentButton_->setText(agentDisplayName(shown));
    agentButton_->setIcon(agentIcon(shown, 15, palette().color(QPalette::WindowText)));
    setProminent(agentButton_, session_->launchedAgent() && !sourceInFront);
}

// The first click asks the hook to launch the default agent; once one is launched, a click only
// brings the terminal to the front.
void SidePane::agentPrimaryAction() {
    if (!session_->launchedAgent()) {
        if (launchAgent) launchAgent(defaultTerminalAgent());
        return;
    }
    if (session_->activeTab() != EditorPaneTab::terminal) session_->setActiveTab(EditorPaneTab::terminal);
}

void SidePane::chooseAgent(TerminalAgent agent) {
    // An empty optional equals no agent, so with nothing launched each choice goes on to the
    // launch hook, as does choosing an agent other than the launched one.
    if (session_->launchedAgent() == agent) {
        if (session_->activeTab() != EditorPaneTab::terminal) session_->setActiveTab(EditorPaneTab::terminal);
        return;
    }
    if (launchAgent) launchAgent(agent);
}

void SidePane::fillAgentMenu() {
    QMenu* menu = agentButton_->menu();
    // Clearing deletes the actions the menu owns along with their connections, so entries do not
    // pile up from one opening to the next.
    menu->clear();
    menu->addSection("Open in terminal");
    QColor ink = palette().color(QPalette::WindowText);
    for (TerminalAgent agent : {TerminalAgent::clod, TerminalAgent::codex, TerminalAgent::shell}) {
        QAction* a = menu->addAction(agentIcon(agent, 15, ink), agentDisplayName(agent));
        connect(a, &QAction::triggered, this, [this, agent] { chooseAgent(agent); });
    }
    // Killing is offered only while an agent is launched.
    if (session_->launchedAgent()) {
        menu->addSeparator();
        QAction* kill =
            menu->addAction(glyphIcon(Glyph::octagon, 15, QColor(0xE0, 0x3E, 0x3E)), "Kill terminal");
        connect(kill, &QAction::triggered, session_, &TerminalSession::killTerminal);
    }
}

// Ten points wide to be easy to grab, though only a thin line is painted; Qt is told not to fill
// the rest.
PaneDivider::PaneDivider(QWidget* parent) : QWidget(parent) {
    setFixedWidth(10);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PaneDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Centred in the width: at 10 the line spans 4.5 to 5.5.
    p.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), palette().color(QPalette::Mid));
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
    // Other buttons leave pressAt_ unset, so moves made with them do not drag.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Kept in global coordinates because the divider itself moves as the width changes, which
    // would shift local ones under the pointer.
    pressAt_ = event->globalPosition();
    dragging_ = false;
}

void PaneDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_ || !documentWidth) return;
    // The distance from the press, not from the last move; dragTo() is given this running total
    // each time.
    double dx = event->globalPosition().x() - pressAt_->x();
    if (!dragging_) {
        // A drag starts once the pointer is 10 points from the press in any direction. From (100,
        // 100), a move to (106, 107) is about 9.2 away and ignored; (106, 108) is exactly 10 and
        // starts it with dx = 6. Once started, smaller distances count too, so the pointer can
        // return to its start.
        if (QLineF(*pressAt_, event->globalPosition()).length() < 10) return;
        dragging_ = true;
    }
    EditorPaneLayout::shared().dragTo(dx, documentWidth());
}

// Forgetting the press makes later moves do nothing. endDrag() is called on each release, also
// after a click that never became a drag.
void PaneDivider::mouseReleaseEvent(QMouseEvent*) {
    pressAt_.reset();
    dragging_ = false;
    EditorPaneLayout::shared().endDrag();
}

} // namespace tarlo
