#include "app/editors/TarloTerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QWheelEvent>

#include <vterm.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace tarlo {

namespace {

QColor toQColor(VTermScreen* screen, VTermColor c) {
    vterm_screen_convert_color_to_rgb(screen, &c);
    return QColor(c.rgb.red, c.rgb.green, c.rgb.blue);
}

VTermColor toVTerm(const QColor& c) {
    VTermColor v;
    vterm_color_rgb(&v, uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    return v;
}

VTermModifier modifiersOf(Qt::KeyboardModifiers m) {
    int out = VTERM_MOD_NONE;
    if (m & Qt::ShiftModifier) out |= VTERM_MOD_SHIFT;
    if (m & Qt::AltModifier) out |= VTERM_MOD_ALT;
    if (m & Qt::ControlModifier) out |= VTERM_MOD_CTRL;
    return VTermModifier(out);
}

} // namespace

// libvterm's callbacks, with access to the view.
struct TerminalCallbacks {
    static TarloTerminalView* view(void* user) { return static_cast<TarloTerminalView*>(user); }
    static int damage(VTermRect, void* user) {
        view(user)->scheduleRepaint();
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos, int visible, void* user) {
        view(user)->cursor_ = QPoint(pos.col, pos.row);
        view(user)->cursorVisible_ = visible;
        view(user)->scheduleRepaint();
        return 1;
    }
    static int termProp(VTermProp prop, VTermValue* value, void* user) {
        TarloTerminalView* v = view(user);
        if (prop == VTERM_PROP_ALTSCREEN) {
            // A full-screen program starts or ends: the hold and partial scrolling are forgotten.
            v->altScreen_ = value->boolean;
            v->scrollBack_ = 0;
            v->pendingPixels_ = 0;
            v->pendingEighths_ = 0;
        } else if (prop == VTERM_PROP_MOUSE) {
            v->mouseMode_ = value->number;
        } else if (prop == VTERM_PROP_CURSORVISIBLE) {
            v->cursorVisible_ = value->boolean;
        }
        v->scheduleRepaint();
        return 1;
    }
    static int pushLine(int cols, const VTermScreenCell* cells, void* user) {
        TarloTerminalView* v = view(user);
        TarloTerminalView::Line line;
        line.reserve(size_t(cols));
        for (int i = 0; i < cols; ++i) line.push_back(v->cellFrom(&cells[i]));
        v->history_.push_back(std::move(line));
        if (int(v->history_.size()) > TarloTerminalView::historyLimit) v->history_.pop_front();
        // Scrolled back, the view keeps showing the same lines while output arrives.
        if (v->scrollBack_ > 0) v->scrollBack_ = std::min(v->scrollBack_ + 1, int(v->history_.size()));
        return 1;
    }
    static int popLine(int cols, VTermScreenCell* cells, void* user) {
        TarloTerminalView* v = view(user);
        if (v->history_.empty()) return 0;
        const TarloTerminalView::Line& line = v->history_.back();
        for (int i = 0; i < cols; ++i) {
            VTermScreenCell c{};
            c.width = 1;
            if (i < int(line.size())) c.chars[0] = line[size_t(i)].ch;
            c.fg = toVTerm(v->colors_.foreground);
            c.bg = toVTerm(v->colors_.background);
            cells[i] = c;
        }
        v->history_.pop_back();
        v->scrollBack_ = std::min(v->scrollBack_, int(v->history_.size()));
        return 1;
    }
    static void output(const char* s, size_t len, void* user) {
        view(user)->send(QByteArray(s, qsizetype(len)));
    }
};

TarloTerminalView::Cell TarloTerminalView::cellFrom(const void* vtermCell) const {
    const VTermScreenCell& c = *static_cast<const VTermScreenCell*>(vtermCell);
    Cell out;
    out.ch = c.chars[0] ? char32_t(c.chars[0]) : U' ';
    out.fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? colors_.foreground : toQColor(screen_, c.fg);
    out.bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? QColor() : toQColor(screen_, c.bg);
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.wide = c.width > 1;
    return out;
}

TarloTerminalView::TarloTerminalView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    colors_.foreground = QColor(0x26, 0x26, 0x26);
    colors_.background = Qt::white;
    colors_.caret = Qt::black;
    colors_.caretText = Qt::white;
    colors_.selection = QColor(0xBA, 0xD6, 0xFC);
    for (int i = 0; i < 16; ++i) colors_.palette[size_t(i)] = QColor::fromHsv(i * 22, 160, 200);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(13);
    f.setStyleHint(QFont::Monospace);
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {&TerminalCallbacks::damage,
                                                   nullptr,
                                                   &TerminalCallbacks::moveCursor,
                                                   &TerminalCallbacks::termProp,
                                                   nullptr,
                                                   nullptr,
                                                   &TerminalCallbacks::pushLine,
                                                   &TerminalCallbacks::popLine};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_output_set_callback(vt_, &TerminalCallbacks::output, this);
    vterm_screen_reset(screen_, 1);
    setTerminalFont(f);
    repaint_.setSingleShot(true);
    repaint_.setInterval(16);
    connect(&repaint_, &QTimer::timeout, this, [this] {
        if (dirty_) update();
    });
    regrid_.setSingleShot(true);
    regrid_.setInterval(0);
    connect(&regrid_, &QTimer::timeout, this, &TarloTerminalView::resizeTerminal);
    reaper_.setInterval(20);
    connect(&reaper_, &QTimer::timeout, this, [this] { reap(false); });
}

TarloTerminalView::~TarloTerminalView() {
    terminate();
    if (!reaped_ && pid_ > 0) reap(true);
    vterm_free(vt_);
}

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
    VTermState* state = vterm_obtain_state(vt_);
    VTermColor fg = toVTerm(colors.foreground), bg = toVTerm(colors.background);
    vterm_state_set_default_colors(state, &fg, &bg);
    for (int i = 0; i < 16; ++i) {
        VTermColor c = toVTerm(colors.palette[size_t(i)]);
        vterm_state_set_palette_color(state, i, &c);
    }
    update();
}

void TarloTerminalView::startSoon(const TerminalLaunch& launch) {
    if (pid_ > 0 || startPending_) return;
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
    if (pid_ > 0) return false;
    // Everything the child needs is built before forking: after the fork only exec-safe calls run.
    std::vector<std::string> args{launch.program};
    args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = launch.environment;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string directory = launch.directory;
    winsize size{};
    size.ws_row = ushort(rows_);
    size.ws_col = ushort(cols_);
    size.ws_xpixel = ushort(cols_ * cell_.width());
    size.ws_ypixel = ushort(rows_ * cell_.height());
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
        // The child: default signal handling, nothing blocked, no descriptor but the terminal.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 65536; ++fd) ::close(fd);
        if (!directory.empty()) (void)chdir(directory.c_str());
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    masterFd_ = master;
    pid_ = pid;
    reaped_ = false;
    reader_ = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(reader_, &QSocketNotifier::activated, this, &TarloTerminalView::readChild);
    return true;
}

void TarloTerminalView::readChild() {
    char buffer[65536];
    for (int round = 0; round < 16; ++round) {
        ssize_t n = read(masterFd_, buffer, sizeof buffer);
        if (n > 0) {
            feed(QByteArray(buffer, qsizetype(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // The child is gone (EIO) or hung up: stop reading and wait for it.
        reader_->setEnabled(false);
        reaper_.start();
        return;
    }
}

void TarloTerminalView::feed(const QByteArray& bytes) {
    vterm_input_write(vt_, bytes.constData(), size_t(bytes.size()));
    vterm_screen_flush_damage(screen_);
    scheduleRepaint();
}

void TarloTerminalView::send(const QByteArray& bytes) {
    if (startPending_) {
        pendingInput_ += bytes; // onSend sees them when they go
        return;
    }
    if (onSend) onSend(bytes);
    if (masterFd_ < 0) return;
    qsizetype at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(masterFd_, bytes.constData() + at, size_t(bytes.size() - at));
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return;
        }
        at += n;
    }
}

void TarloTerminalView::terminate() {
    startPending_ = false;
    pendingInput_.clear();
    if (reader_) {
        reader_->setEnabled(false);
        reader_->deleteLater();
        reader_ = nullptr;
    }
    if (masterFd_ >= 0) {
        ::close(masterFd_); // hangs up the terminal: the shell gets SIGHUP
        masterFd_ = -1;
    }
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGTERM); // the child leads its own session and process group
        kill(pid_, SIGTERM);
        reapTicks_ = 0;
        reaper_.start();
    }
}

void TarloTerminalView::reap(bool wait) {
    if (pid_ <= 0 || reaped_) {
        reaper_.stop();
        return;
    }
    int status = 0;
    // Only this child is waited for: other parts of the app wait for their own.
    for (int tries = 0;; ++tries) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            reaped_ = true;
            reaper_.stop();
            return;
        }
        if (!wait || tries == 20) break;
        usleep(10000);
    }
    // One that ignores the hang-up and the termination signal is killed after half a second.
    if (wait || ++reapTicks_ == 25) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
    }
    if (wait) {
        waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

void TarloTerminalView::scheduleRepaint() {
    dirty_ = true;
    if (!repaint_.isActive()) repaint_.start();
}

void TarloTerminalView::resizeTerminal() {
    int cols = std::max(2, int(width() / cell_.width()));
    int rows = std::max(2, int(height() / cell_.height()));
    if (cols == cols_ && rows == rows_) return;
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows_, cols_);
    vterm_screen_flush_damage(screen_);
    if (masterFd_ >= 0) {
        winsize size{};
        size.ws_row = ushort(rows_);
        size.ws_col = ushort(cols_);
        size.ws_xpixel = ushort(cols_ * cell_.width());
        size.ws_ypixel = ushort(rows_ * cell_.height());
        ioctl(masterFd_, TIOCSWINSZ, &size);
    }
    scheduleRepaint();
}

// A view with a program follows its host's layout, which can pass through sizes while it settles
// (a pane rebuilt on a document switch starts narrow): the grid, which cuts lines when it narrows,
// takes the size the turn ends with.
void TarloTerminalView::resizeEvent(QResizeEvent*) {
    if (pid_ > 0 || startPending_)
        regrid_.start();
    else
        resizeTerminal();
}

TarloTerminalView::Line TarloTerminalView::screenLine(int row) const {
    Line line;
    line.reserve(size_t(cols_));
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
        line.push_back(cellFrom(&cell));
    }
    return line;
}

const TarloTerminalView::Line* TarloTerminalView::shownLine(int row, Line& scratch) const {
    int index = int(history_.size()) - scrollBack_ + row; // in history + screen
    if (index < 0) return nullptr;
    if (index < int(history_.size())) return &history_[size_t(index)];
    scratch = screenLine(index - int(history_.size()));
    return &scratch;
}

QString TarloTerminalView::rowText(int row) const {
    Line scratch;
    const Line* line = shownLine(row, scratch);
    if (!line) return {};
    QString out;
    for (const Cell& c : *line) out += QString::fromUcs4(&c.ch, 1);
    while (out.endsWith(QLatin1Char(' '))) out.chop(1);
    return out;
}

QString TarloTerminalView::screenText() const {
    QStringList rows;
    for (int r = 0; r < rows_; ++r) rows << rowText(r);
    return rows.join(QLatin1Char('\n'));
}

void TarloTerminalView::scrollBackBy(int lines) {
    if (altScreen_) return;
    scrollBack_ = std::clamp(scrollBack_ + lines, 0, int(history_.size()));
    update();
}

// The program owns the keyboard: no window shortcut ("c" for comments, Ctrl+W, the menus' keys)
// takes a key typed here, except Ctrl+`, with which the window hides the terminal.
bool TarloTerminalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && !isHideKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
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
    QWidget::focusOutEvent(event);
}

void TarloTerminalView::paintEvent(QPaintEvent*) {
    dirty_ = false;
    ++paints_;
    QPainter p(this);
    p.fillRect(rect(), colors_.background);
    QFont bold = font_;
    bold.setBold(true);
    int lineBase = int(history_.size()) - scrollBack_;
    auto selected = [&](int col, int line) {
        if (!selectFrom_ || !selectTo_) return false;
        QPoint a = *selectFrom_, b = *selectTo_;
        if (std::pair(a.y(), a.x()) > std::pair(b.y(), b.x())) std::swap(a, b);
        return std::pair(line, col) >= std::pair(a.y(), a.x()) &&
               std::pair(line, col) < std::pair(b.y(), b.x());
    };
    for (int r = 0; r < rows_; ++r) {
        Line scratch;
        const Line* line = shownLine(r, scratch);
        if (!line) continue;
        double y = r * cell_.height();
        for (int c = 0; c < int(line->size()); ++c) {
            const Cell& cell = (*line)[size_t(c)];
            QColor fg = cell.fg, bg = cell.bg.isValid() ? cell.bg : colors_.background;
            if (cell.reverse) std::swap(fg, bg);
            if (selected(c, lineBase + r)) bg = colors_.selection;
            bool caret =
                scrollBack_ == 0 && cursorVisible_ && hasFocus() && r == cursor_.y() && c == cursor_.x();
            if (caret) bg = colors_.caret, fg = colors_.caretText;
            QRectF box(c * cell_.width(), y, cell_.width() * (cell.wide ? 2 : 1), cell_.height());
            if (bg != colors_.background) p.fillRect(box, bg);
            if (cell.ch == U' ' || cell.ch == 0) continue;
            p.setFont(cell.bold ? bold : font_);
            QFont f = p.font();
            if (cell.italic || cell.underline) {
                f.setItalic(cell.italic);
                f.setUnderline(cell.underline);
                p.setFont(f);
            }
            p.setPen(fg);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUcs4(&cell.ch, 1));
        }
    }
    if (scrollBack_ == 0 && cursorVisible_ && !hasFocus()) {
        p.setPen(colors_.caret);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(cursor_.x() * cell_.width(), cursor_.y() * cell_.height(), cell_.width() - 1,
                          cell_.height() - 1));
    }
    if (!preedit_.isEmpty()) {
        QRectF at(cursor_.x() * cell_.width(), cursor_.y() * cell_.height(), cell_.width() * preedit_.size(),
                  cell_.height());
        p.fillRect(at, colors_.background);
        p.setPen(colors_.foreground);
        QFont f = font_;
        f.setUnderline(true);
        p.setFont(f);
        p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, preedit_);
    }
}

// The C0 control character xterm sends for Ctrl with a character, as X's own key lookup makes it:
// Ctrl+@..~ and Ctrl+Space drop to 0x00..0x1F, Ctrl+2..8 and Ctrl+/ stand in for the keys that
// are shifted on many layouts; others (Ctrl+. , = - 0 ...) have none and send the character.
static std::optional<char> controlCharacter(int key) {
    if (key == ' ' || (key >= '@' && key <= '~')) return char(key & 0x1F);
    if (key == '2') return char(0x00);
    if (key >= '3' && key <= '7') return char(key - '3' + 0x1B);
    if (key == '8') return char(0x7F);
    if (key == '/') return char(0x1F);
    return std::nullopt;
}

bool TarloTerminalView::isHideKey(const QKeyEvent& key) {
    return (key.modifiers() & Qt::ControlModifier) && key.key() == Qt::Key_QuoteLeft;
}

// Keys are encoded as xterm does by default (no modifyOtherKeys): control characters for Ctrl
// with a character, modifier parameters only on the cursor, editing and function keys, and Alt as
// an ESC before the key.
void TarloTerminalView::keyPressEvent(QKeyEvent* event) {
    Qt::KeyboardModifiers mods = event->modifiers();
    bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
    int key = event->key();
    if (isHideKey(*event)) return event->ignore();
    if (ctrl && shift && key == Qt::Key_C) return copy();
    if (ctrl && shift && key == Qt::Key_V) return paste();
    scrollBack_ = 0;
    static const std::pair<int, VTermKey> keys[] = {
        {Qt::Key_Up, VTERM_KEY_UP},         {Qt::Key_Down, VTERM_KEY_DOWN},
        {Qt::Key_Left, VTERM_KEY_LEFT},     {Qt::Key_Right, VTERM_KEY_RIGHT},
        {Qt::Key_Insert, VTERM_KEY_INS},    {Qt::Key_Delete, VTERM_KEY_DEL},
        {Qt::Key_Home, VTERM_KEY_HOME},     {Qt::Key_End, VTERM_KEY_END},
        {Qt::Key_PageUp, VTERM_KEY_PAGEUP}, {Qt::Key_PageDown, VTERM_KEY_PAGEDOWN},
    };
    // libvterm writes these as xterm does, in the cursor-key mode the program chose.
    for (auto [qt, vkey] : keys)
        if (key == qt) return vterm_keyboard_key(vt_, vkey, modifiersOf(mods));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return vterm_keyboard_key(vt_, VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1)), modifiersOf(mods));
    // Enter is CR, or CR LF in the program's newline mode.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return vterm_keyboard_key(vt_, VTERM_KEY_ENTER, alt ? VTERM_MOD_ALT : VTERM_MOD_NONE);
    QByteArray bytes;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift))
        bytes = "\x1b[Z";
    else if (key == Qt::Key_Tab)
        bytes = "\t";
    else if (key == Qt::Key_Backspace)
        bytes = ctrl ? "\x08" : "\x7f";
    else if (key == Qt::Key_Escape)
        bytes = "\x1b";
    else if (std::optional<char> c = ctrl ? controlCharacter(key) : std::nullopt)
        bytes = QByteArray(1, *c);
    else
        bytes = event->text().toUtf8();
    if (bytes.isEmpty()) return;
    send(alt ? "\x1b" + bytes : bytes);
}

void TarloTerminalView::inputMethodEvent(QInputMethodEvent* event) {
    preedit_ = event->preeditString();
    if (!event->commitString().isEmpty())
        for (char32_t c : event->commitString().toUcs4())
            vterm_keyboard_unichar(vt_, uint32_t(c), VTERM_MOD_NONE);
    update();
}

QVariant TarloTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle)
        return QRectF(cursor_.x() * cell_.width(), cursor_.y() * cell_.height(), cell_.width(),
                      cell_.height())
            .toRect();
    if (query == Qt::ImFont) return font_;
    return QWidget::inputMethodQuery(query);
}

int TarloTerminalView::wheelLines(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) {
        if (event.phase() == Qt::ScrollBegin) pendingPixels_ = 0;
        pendingPixels_ += event.pixelDelta().y();
        double h = std::max(1.0, cell_.height());
        int lines = int(pendingPixels_ / h);
        pendingPixels_ -= lines * h;
        return lines;
    }
    pendingPixels_ = 0;
    // Fine wheels send parts of a notch: whole notches count, the rest waits.
    pendingEighths_ += event.angleDelta().y();
    int notches = pendingEighths_ / 120;
    pendingEighths_ -= notches * 120;
    int n = std::abs(notches);
    if (n == 0) return 0;
    int magnitude = n <= 1 ? 1 : n <= 5 ? 3 : n <= 9 ? 10 : std::max(rows_, 20);
    return notches > 0 ? magnitude : -magnitude;
}

void TarloTerminalView::wheelEvent(QWheelEvent* event) {
    if (!altScreen_) {
        // The normal screen scrolls its history, three lines a notch.
        int lines = wheelLines(*event);
        if (lines) scrollBackBy(3 * lines);
        event->accept();
        return;
    }
    int lines = wheelLines(*event);
    if (lines) sendWheel(lines, event->position(), event->modifiers());
    event->accept();
}

QPoint TarloTerminalView::cellAt(QPointF point) const {
    int col = std::clamp(int(point.x() / std::max(1.0, cell_.width())), 0, cols_ - 1);
    int row = std::clamp(int(point.y() / std::max(1.0, cell_.height())), 0, rows_ - 1);
    return QPoint(col, row);
}

void TarloTerminalView::sendWheel(int lines, QPointF at, Qt::KeyboardModifiers mods) {
    QPoint cell = cellAt(at);
    for (int i = 0; i < std::abs(lines); ++i) {
        if (mouseMode_ != 0) {
            // Rows count from the top, as the program numbers them.
            vterm_mouse_move(vt_, cell.y(), cell.x(), modifiersOf(mods));
            vterm_mouse_button(vt_, lines > 0 ? 4 : 5, true, modifiersOf(mods));
        } else {
            vterm_keyboard_key(vt_, lines > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
        }
    }
}

void TarloTerminalView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    QPoint c = cellAt(event->position());
    selectFrom_ = selectTo_ = QPoint(c.x(), int(history_.size()) - scrollBack_ + c.y());
    update();
}

void TarloTerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (!selectFrom_) return;
    QPoint c = cellAt(event->position());
    selectTo_ = QPoint(c.x() + 1, int(history_.size()) - scrollBack_ + c.y());
    update();
}

void TarloTerminalView::mouseReleaseEvent(QMouseEvent*) {
    if (selectFrom_ && selectTo_ && *selectFrom_ == *selectTo_) selectFrom_.reset(), selectTo_.reset();
    update();
}

bool TarloTerminalView::hasSelection() const {
    return selectFrom_ && selectTo_ && *selectFrom_ != *selectTo_;
}

QString TarloTerminalView::selectedText() const {
    if (!hasSelection()) return {};
    QPoint a = *selectFrom_, b = *selectTo_;
    if (std::pair(a.y(), a.x()) > std::pair(b.y(), b.x())) std::swap(a, b);
    QStringList lines;
    for (int l = a.y(); l <= b.y(); ++l) {
        Line scratch;
        const Line* line = l < int(history_.size()) ? &history_[size_t(l)]
                                                    : &(scratch = screenLine(l - int(history_.size())));
        QString text;
        int from = l == a.y() ? a.x() : 0, to = l == b.y() ? b.x() : int(line->size());
        for (int c = from; c < std::min(to, int(line->size())); ++c)
            text += QString::fromUcs4(&(*line)[size_t(c)].ch, 1);
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

void TarloTerminalView::copy() {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TarloTerminalView::paste() {
    QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    // Bracketed when the program asked for it (libvterm knows), so a pasted line never runs by itself.
    vterm_keyboard_start_paste(vt_);
    for (char32_t c : text.toUcs4()) {
        if (c == U'\n')
            vterm_keyboard_key(vt_, VTERM_KEY_ENTER, VTERM_MOD_NONE);
        else
            vterm_keyboard_unichar(vt_, uint32_t(c), VTERM_MOD_NONE);
    }
    vterm_keyboard_end_paste(vt_);
}

} // namespace tarlo
