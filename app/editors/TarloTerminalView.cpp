#include "app/editors/TarloTerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarlo {

constexpr int kFrameMs = 16; // a frame, at most one paint in each while output keeps coming

TarloTerminalView::TarloTerminalView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 16; ++i) colors_.palette[size_t(i)] = QColor::fromHsv(i * 22, 160, 200);
    screen_.onAnswer = [this](const QByteArray& bytes) { send(bytes); };
    screen_.onChanged = [this](int64_t from, int64_t to) { selection_.textChanged(from, to); };
    // A full-screen program starts or ends: the hold and partial scrolling are forgotten.
    screen_.onScreenSwitch = [this] {
        heldTop_.reset();
        wheel_.reset();
    };
    process_.onOutput = [this](const char* bytes, size_t length) { screen_.feed(bytes, length); };
    process_.onQuiet = [this] { scheduleRepaint(); };
    process_.onEnded = [this](int status) { showEnded(status); };
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(13);
    f.setStyleHint(QFont::Monospace);
    setTerminalFont(f);
    repaint_.setSingleShot(true);
    connect(&repaint_, &QTimer::timeout, this, [this] { update(std::exchange(pendingRows_, {})); });
    regrid_.setSingleShot(true);
    regrid_.setInterval(0);
    connect(&regrid_, &QTimer::timeout, this, &TarloTerminalView::resizeTerminal);
}

TarloTerminalView::~TarloTerminalView() = default;

void TarloTerminalView::setTerminalFont(const QFont& font) {
    font_ = font;
    QFontMetricsF m(font_);
    cell_ =
        QSizeF(std::max(1.0, m.horizontalAdvance(QLatin1Char('M'))), std::max(1.0, std::ceil(m.height())));
    resizeTerminal();
    update();
}

void TarloTerminalView::setColors(const Colors& colors) {
    colors_ = colors;
    screen_.setColors(colors.foreground, colors.background, colors.palette);
    update();
}

void TarloTerminalView::startSoon(const TerminalLaunch& launch) {
    if (childPid() > 0 || startPending_) return;
    startPending_ = true;
    QTimer::singleShot(0, this, [this, launch] {
        if (!startPending_) return; // ended before it began
        startPending_ = false;
        resizeTerminal();
        if (start(launch) && !pendingInput_.isEmpty()) send(std::exchange(pendingInput_, {}));
        pendingInput_.clear();
    });
}

bool TarloTerminalView::start(const TerminalLaunch& launch) {
    QSize grid(columns(), rows());
    return process_.start(launch, grid,
                          QSize(int(grid.width() * cell_.width()), int(grid.height() * cell_.height())));
}

void TarloTerminalView::terminate() {
    startPending_ = false;
    pendingInput_.clear();
    process_.terminate();
}

void TarloTerminalView::feed(const QByteArray& bytes) {
    screen_.feed(bytes);
    scheduleRepaint();
}

// Bytes go out as the terminal takes them, so the app keeps answering whatever is sent.
void TarloTerminalView::send(const QByteArray& bytes) {
    if (startPending_) {
        pendingInput_ += bytes; // onSend sees them when they go
        return;
    }
    if (bytes.isEmpty()) return;
    if (onSend) onSend(bytes);
    process_.write(bytes);
}

// The program ended by itself: its last screen stays, with a line saying so, and no caret.
void TarloTerminalView::showEnded(int status) {
    if (ended_) return;
    ended_ = true;
    QString line = "[The program " + TerminalProcess::howItEnded(status) + ".";
    if (!endNotice_.isEmpty()) line += " " + endNotice_;
    line += "]";
    feed(QByteArray("\x1b[0m") + (screen_.cursor().x() != 0 ? "\r\n" : "") + line.toUtf8() + "\x1b[?25l");
}

// Output after a quiet while is drawn at once, rows it changed alone, so an echoed key shows
// without waiting; while output keeps coming, it is drawn once a frame.
void TarloTerminalView::scheduleRepaint() {
    // Motion without a button is heard of only while a program asks for every motion.
    setMouseTracking(screen_.modes().mouse == TerminalModes::Mouse::any);
    const auto [first, last] = screen_.takeDamage();
    if (first >= last) return;
    // Scrolled back, what is shown moves as lines go into the history.
    const double h = cell_.height();
    pendingRows_ +=
        scrolledBack() > 0 ? rect() : QRectF(0, first * h, width(), (last - first) * h).toAlignedRect();
    if (repaint_.isActive()) return;
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kFrameMs;
    if (since < kFrameMs) return repaint_.start(int(kFrameMs - since));
    repaint(std::exchange(pendingRows_, {}));
}

bool TarloTerminalView::paintsAtOnce() const {
    return !repaint_.isActive() && (!lastPaint_.isValid() || lastPaint_.elapsed() >= kFrameMs);
}

void TarloTerminalView::resizeTerminal() {
    const int cols = std::max(2, int(width() / cell_.width()));
    const int rows = std::max(2, int(height() / cell_.height()));
    if (cols == columns() && rows == this->rows()) return;
    screen_.resize(rows, cols);
    process_.resize(QSize(cols, rows), QSize(int(cols * cell_.width()), int(rows * cell_.height())));
    update();
}

// A view with a program follows its host's layout, which can pass through sizes while it settles
// (a pane rebuilt on a document switch starts narrow): the grid, which cuts lines when it narrows,
// takes the size the turn ends with.
void TarloTerminalView::resizeEvent(QResizeEvent*) {
    if (childPid() > 0 || startPending_)
        regrid_.start();
    else
        resizeTerminal();
}

int64_t TarloTerminalView::shownTop() const {
    if (!heldTop_) return screen_.screenTop();
    return std::clamp(*heldTop_, screen_.firstLine(), screen_.screenTop());
}

QString TarloTerminalView::rowText(int row) const {
    TerminalScreen::Line scratch;
    QString out;
    for (const TerminalScreen::Cell& c : screen_.line(shownTop() + row, scratch).cells)
        if (c.width != 0) out += c.chars[0] ? c.text() : QStringLiteral(" ");
    while (out.endsWith(QLatin1Char(' '))) out.chop(1);
    return out;
}

QString TarloTerminalView::screenText() const {
    QStringList rows;
    for (int r = 0; r < this->rows(); ++r) rows << rowText(r);
    return rows.join(QLatin1Char('\n'));
}

void TarloTerminalView::scrollBackBy(int lines) {
    if (alternateScreen()) return;
    const int back = std::clamp(scrolledBack() + lines, 0, historySize());
    heldTop_.reset();
    if (back > 0) heldTop_ = screen_.screenTop() - back;
    update();
}

// While a program runs it owns the keyboard: no window shortcut ("c" for comments, Ctrl+W, the
// menus' keys) takes a key typed here, except Ctrl+`. Once it has ended, nothing reads the keys
// and the window's chords (Ctrl+Q, Ctrl+W) work again.
bool TarloTerminalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (!isHideKey(*key) && !(ended_ && chord)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TarloTerminalView::takeKeyboard() {
    keepsFocus_ = true;
    if (isVisible()) setFocus(Qt::OtherFocusReason);
}

// Moving the view to another host (a document switch rebuilds the pane) hides it, which takes the
// keyboard away; the user did not move it, so the view takes it back once shown again.
void TarloTerminalView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (keepsFocus_) setFocus(Qt::OtherFocusReason);
}

void TarloTerminalView::focusInEvent(QFocusEvent* event) {
    keepsFocus_ = true;
    if (QByteArray report = TerminalInput::focus(true, screen_.modes()); !report.isEmpty()) send(report);
    QWidget::focusInEvent(event);
}

void TarloTerminalView::focusOutEvent(QFocusEvent* event) {
    // Lost to hiding (an ancestor is hidden before the view hears of it; Tab never leaves the view,
    // so a Tab reason is the hiding moving the keyboard on), or for a while to a menu or another
    // window: kept. Given to something else the user chose: let go.
    Qt::FocusReason why = event->reason();
    bool hiding =
        !isVisible() || !isVisibleTo(window()) || why == Qt::TabFocusReason || why == Qt::BacktabFocusReason;
    bool forAWhile = why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason;
    if (!hiding && !forAWhile) keepsFocus_ = false;
    if (QByteArray report = TerminalInput::focus(false, screen_.modes()); !report.isEmpty()) send(report);
    QWidget::focusOutEvent(event);
}

void TarloTerminalView::paintEvent(QPaintEvent* event) {
    lastPaint_.start();
    ++paints_;
    QPainter p(this);
    const QRect area = event->rect();
    p.fillRect(area, colors_.background);
    const int64_t top = shownTop();
    const bool caret = top == screen_.screenTop() && screen_.cursorVisible() && !ended_;
    const int first = int(area.top() / cell_.height()),
              last = int(std::ceil((area.bottom() + 1) / cell_.height()));
    paintTerminal(
        p, {screen_, selection_, colors_, font_, cell_, top, first, last, caret, hasFocus(), preedit_});
}

void TarloTerminalView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if (isHideKey(*event)) return event->ignore();
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) return copy();
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_V) return paste();
    // The keys xterm keeps for itself, whatever other modifiers are held with the one it names:
    // Shift+Insert pastes the PRIMARY selection, Shift+PgUp/PgDn scroll the history half a screen
    // (on a full-screen program's screen too, which has none), Alt+Return toggles full screen.
    if ((mods & Qt::ShiftModifier) && key == Qt::Key_Insert) return pastePrimary();
    if ((mods & Qt::ShiftModifier) && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        if (!alternateScreen()) scrollBackBy((key == Qt::Key_PageUp ? 1 : -1) * std::max(1, rows() / 2));
        return;
    }
    if ((mods & Qt::AltModifier) && key == Qt::Key_Return)
        return window()->setWindowState(window()->windowState() ^ Qt::WindowFullScreen);
    if (ended_) return; // nothing reads them
    // A key that sends nothing (a modifier alone) leaves the view as it is.
    const QByteArray bytes = TerminalInput::key(key, event->modifiers(), event->text(), screen_.modes());
    if (bytes.isEmpty()) return;
    if (heldTop_) heldTop_.reset(), update();
    send(bytes);
}

void TarloTerminalView::inputMethodEvent(QInputMethodEvent* event) {
    preedit_ = event->preeditString();
    if (!event->commitString().isEmpty() && !ended_) {
        heldTop_.reset();
        send(event->commitString().toUtf8());
    }
    update();
}

QVariant TarloTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle)
        return QRectF(QPointF(screen_.cursor().x() * cell_.width(), screen_.cursor().y() * cell_.height()),
                      cell_)
            .toRect();
    if (query == Qt::ImFont) return font_;
    return QWidget::inputMethodQuery(query);
}

void TarloTerminalView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int lines = wheelLines(*event);
    if (!lines) return;
    // The normal screen scrolls its history, three lines a notch.
    if (!alternateScreen()) return scrollBackBy(3 * lines);
    sendWheel(lines, event->position(), event->modifiers());
}

QPoint TarloTerminalView::cellAt(QPointF point) const {
    int col = std::clamp(int(point.x() / std::max(1.0, cell_.width())), 0, columns() - 1);
    int row = std::clamp(int(point.y() / std::max(1.0, cell_.height())), 0, rows() - 1);
    return QPoint(col, row);
}

TerminalPoint TarloTerminalView::pointAt(QPointF point) const {
    QPoint c = cellAt(point);
    return {shownTop() + c.y(), c.x()};
}

void TarloTerminalView::sendWheel(int lines, QPointF at, Qt::KeyboardModifiers mods) {
    if (!screen_.modes().tracksMouse()) return send(TerminalInput::wheelKeys(lines, screen_.modes()));
    QByteArray reports;
    for (int i = 0; i < std::abs(lines); ++i)
        reports += TerminalInput::mouse(TerminalInput::MouseAct::wheel, lines > 0 ? 0 : 1, cellAt(at), mods,
                                        screen_.modes());
    send(reports);
}

// A program that tracks the mouse is told of clicks and drags; Shift keeps them for the selection.
bool TarloTerminalView::reportsMouse(Qt::KeyboardModifiers mods) const {
    return mouseTracking() && !(mods & Qt::ShiftModifier) && !ended_ && scrolledBack() == 0;
}

bool TarloTerminalView::reportMouse(QMouseEvent* event, bool pressed) {
    const Qt::MouseButton button = event->button();
    const int code = button == Qt::LeftButton     ? 0
                     : button == Qt::MiddleButton ? 1
                     : button == Qt::RightButton  ? 2
                                                  : -1;
    if (code < 0) return false;
    if (pressed ? !reportsMouse(event->modifiers()) : !(reported_ & button)) return false;
    using Act = TerminalInput::MouseAct;
    send(TerminalInput::mouse(pressed ? Act::press : Act::release, code, cellAt(event->position()),
                              event->modifiers(), screen_.modes()));
    // X10 compatibility reports no release: the press alone was the program's.
    reported_.setFlag(button, pressed && screen_.modes().mouse != TerminalModes::Mouse::x10);
    return true;
}

void TarloTerminalView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (reportMouse(event, true)) return;
    if (event->button() == Qt::MiddleButton) return pastePrimary();
    if (event->button() != Qt::LeftButton) return;
    const TerminalPoint at = pointAt(event->position());
    // A third click soon after a double click on the same cell selects the line.
    const bool third = lastDoubleClick_ >= 0 &&
                       event->timestamp() - quint64(lastDoubleClick_) <=
                           quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                       lastDoubleClickAt_ == at;
    lastDoubleClick_ = -1;
    select(at, third ? TerminalSelection::Unit::line : TerminalSelection::Unit::cell);
}

void TarloTerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (reportMouse(event, true)) return;
    if (event->button() != Qt::LeftButton) return;
    const TerminalPoint at = pointAt(event->position());
    lastDoubleClick_ = qint64(event->timestamp());
    lastDoubleClickAt_ = at;
    select(at, TerminalSelection::Unit::word);
}

// Starts a selection of the unit at the point; a word or a line is PRIMARY at once.
void TarloTerminalView::select(TerminalPoint at, TerminalSelection::Unit unit) {
    selection_.begin(at, unit, screen_);
    if (hasSelection()) TerminalSelection::publish(selectedText());
    update();
}

void TarloTerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (reported_ || (event->buttons() == Qt::NoButton && reportsMouse(event->modifiers()))) {
        const int held = (reported_ & Qt::LeftButton)     ? 0
                         : (reported_ & Qt::MiddleButton) ? 1
                         : reported_                      ? 2
                                                          : -1;
        send(TerminalInput::mouse(TerminalInput::MouseAct::motion, held, cellAt(event->position()),
                                  event->modifiers(), screen_.modes()));
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) return;
    selection_.extend(pointAt(event->position()), screen_);
    update();
}

void TarloTerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (reportMouse(event, false)) return;
    if (selection_.isEmpty()) selection_.clear();
    if (event->button() == Qt::LeftButton && hasSelection()) TerminalSelection::publish(selectedText());
    update();
}

void TarloTerminalView::copy() {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TarloTerminalView::paste() {
    pasteText(QGuiApplication::clipboard()->text());
}

void TarloTerminalView::pasteText(const QString& text) {
    if (text.isEmpty() || ended_) return;
    heldTop_.reset();
    // Bracketed when the program asked for it, so a pasted line never runs by itself; nothing in
    // the text can end the bracketing early.
    send(TerminalInput::paste(text, screen_.modes()));
    update();
}

} // namespace tarlo
