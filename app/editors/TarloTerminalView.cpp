#include "app/editors/TarloTerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QWheelEvent>

#include <vterm.h>

#include <algorithm>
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

// The font number a dim pen is kept under in libvterm's cells, which have no faint attribute.
constexpr int kDimFont = 1;

// SGR parameters as libvterm should see them: faint (2) becomes the dim font, normal intensity
// (22) also ends it, and the program's own font choices (10-19) are dropped. Colour arguments
// (38;5;n, 38;2;r;g;b) are passed over. Empty when nothing is left.
QByteArray rewriteSgr(const QByteArray& params, bool& keep) {
    QList<QByteArray> in = params.split(';');
    QList<QByteArray> out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QByteArray& p = in[i];
        if (p == "38" || p == "48" || p == "58") {
            qsizetype skip = i + 1 < in.size() && in[i + 1] == "5"   ? 2
                             : i + 1 < in.size() && in[i + 1] == "2" ? 4
                                                                     : 0;
            for (qsizetype k = 0; k <= skip && i < in.size(); ++k) out << in[i++];
            --i;
            continue;
        }
        bool number = false;
        int value = p.isEmpty() ? 0 : p.toInt(&number);
        if (!p.isEmpty() && !number) {
            out << p; // sub-parameters (4:3) pass as they are
            continue;
        }
        if (value == 2)
            out << QByteArray::number(10 + kDimFont);
        else if (value == 22)
            out << "22"
                << "10";
        else if (value < 10 || value > 19)
            out << p;
    }
    keep = !out.isEmpty() || in.isEmpty();
    return out.join(';');
}

} // namespace

// libvterm's callbacks, with access to the view.
struct TerminalCallbacks {
    static TarloTerminalView* view(void* user) { return static_cast<TarloTerminalView*>(user); }
    static int damage(VTermRect r, void* user) {
        view(user)->noteDamage(r.start_row, r.end_row, r.start_col, r.end_col);
        view(user)->scheduleRepaint();
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect src, void* user) {
        TarloTerminalView* v = view(user);
        v->noteMove(dest.start_row, src.start_row, dest.end_row - dest.start_row,
                    src.start_col == 0 && src.end_col >= v->cols_);
        v->scheduleRepaint();
        return 1; // the whole view is painted again anyway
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
            if (v->altScreen_ != bool(value->boolean)) std::swap(v->wrapped_, v->otherWrapped_);
            v->altScreen_ = value->boolean;
            if (v->altScreen_) v->wrapped_.assign(size_t(v->rows_), false);
            v->wrapped_.resize(size_t(v->rows_), false);
            v->lastGlyphRow_.reset();
            v->scrollBack_ = 0;
            v->pendingPixels_ = 0;
            v->pendingEighths_ = 0;
        } else if (prop == VTERM_PROP_MOUSE) {
            v->mouseMode_ = value->number;
            // Motion without a button is reported only in any-event mode.
            v->setMouseTracking(v->mouseMode_ == VTERM_PROP_MOUSE_MOVE);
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
        int row = v->pushedRows_++;
        v->historyWrapped_.push_back(row < int(v->wrapped_.size()) && v->wrapped_[size_t(row)]);
        if (int(v->history_.size()) > TarloTerminalView::historyLimit) {
            v->history_.pop_front();
            v->historyWrapped_.pop_front();
        }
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
            if (i < int(line.size())) {
                const TarloTerminalView::Cell& from = line[size_t(i)];
                std::copy(from.chars.begin(), from.chars.end(), c.chars);
                if (from.width == 0) c.chars[0] = uint32_t(-1);
                c.width = char(std::max<uint8_t>(from.width, 1));
            }
            c.fg = toVTerm(v->colors_.foreground);
            c.bg = toVTerm(v->colors_.background);
            cells[i] = c;
        }
        v->history_.pop_back();
        v->historyWrapped_.pop_back();
        ++v->poppedRows_;
        v->scrollBack_ = std::min(v->scrollBack_, int(v->history_.size()));
        return 1;
    }
    static void output(const char* s, size_t len, void* user) {
        view(user)->send(QByteArray(s, qsizetype(len)));
    }
};

QString TarloTerminalView::Cell::text() const {
    int n = 0;
    while (n < int(chars.size()) && chars[size_t(n)]) ++n;
    return QString::fromUcs4(chars.data(), n);
}

TarloTerminalView::Cell TarloTerminalView::cellFrom(const void* vtermCell) const {
    const VTermScreenCell& c = *static_cast<const VTermScreenCell*>(vtermCell);
    Cell out;
    if (c.chars[0] == uint32_t(-1)) {
        out.width = 0; // the second half of a wide character: drawn and copied with the first
    } else {
        for (size_t i = 0; i < out.chars.size() && i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
            out.chars[i] = char32_t(c.chars[i]);
        out.width = uint8_t(std::max(1, int(c.width)));
    }
    auto rgb = [this](VTermColor color) {
        if (VTERM_COLOR_IS_INDEXED(&color)) return indexedColor(color.indexed.idx).rgb();
        vterm_screen_convert_color_to_rgb(screen_, &color);
        return qRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    };
    out.defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    out.defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    if (!out.defaultFg) out.fg = rgb(c.fg);
    if (!out.defaultBg) out.bg = rgb(c.bg);
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.strike = c.attrs.strike;
    out.dim = c.attrs.font == kDimFont;
    return out;
}

QColor TarloTerminalView::xtermColor(int index) {
    index = std::clamp(index, 0, 255);
    if (index < 16) {
        // xterm's own first sixteen, for completeness; the view draws its theme's.
        static const QRgb base[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                                      0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                                      0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
        return QColor(base[index]);
    }
    if (index < 232) {
        static const int levels[6] = {0, 95, 135, 175, 215, 255};
        int i = index - 16;
        return QColor(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    }
    int grey = 8 + 10 * (index - 232);
    return QColor(grey, grey, grey);
}

QColor TarloTerminalView::indexedColor(int index) const {
    if (index >= 0 && index < 16) return colors_.palette[size_t(index)];
    return xtermColor(index);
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
                                                   &TerminalCallbacks::moveRect,
                                                   &TerminalCallbacks::moveCursor,
                                                   &TerminalCallbacks::termProp,
                                                   nullptr,
                                                   nullptr,
                                                   &TerminalCallbacks::pushLine,
                                                   &TerminalCallbacks::popLine};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_output_set_callback(vt_, &TerminalCallbacks::output, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL); // each glyph is heard of as it is put
    vterm_screen_reset(screen_, 1);
    wrapped_.assign(size_t(rows_), false);
    otherWrapped_.assign(size_t(rows_), false);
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
        // The child is gone (EIO) or hung up: stop reading and writing, and wait for it.
        reader_->setEnabled(false);
        if (writer_) writer_->setEnabled(false);
        outgoing_.clear();
        outgoingAt_ = 0;
        hungUp_ = true;
        reaper_.start();
        return;
    }
}

// Output is fed to libvterm in pieces of text and of controls, so that the screen's damage tells
// where each glyph of unbroken text went: the next glyph at the start of the next row is a wrap.
void TarloTerminalView::feed(const QByteArray& bytes) {
    const char* p = bytes.constData();
    const size_t n = size_t(bytes.size());
    size_t text = 0; // start of the text run being gathered
    auto flushText = [&](size_t end) {
        if (end > text) feedPiece(p + text, end - text, true);
    };
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (scan_ == Scan::ground) {
            if (b >= 0x20 && b != 0x7F) continue; // text, UTF-8 included
            flushText(i);
            text = i + 1;
            if (b == 0x1B) {
                scan_ = Scan::escape;
                sequence_ = QByteArray(1, char(b));
            } else {
                // A C0 control acts at once; all but BEL move or may move the cursor.
                if (b != 0x07) lastGlyphRow_.reset();
                feedPiece(p + i, 1, false);
            }
            continue;
        }
        text = i + 1;
        // Inside a control: gather it whole, then hand it on.
        bool transparent = false, done = false;
        if (scan_ != Scan::string && scan_ != Scan::stringEscape && b < 0x20 && b != 0x1B) {
            // A C0 control inside a sequence acts as it comes, as in xterm; CAN and SUB cancel it.
            lastGlyphRow_.reset();
            if (b == 0x18 || b == 0x1A) {
                sequence_.clear();
                scan_ = Scan::ground;
            }
            feedPiece(p + i, 1, false);
            continue;
        }
        switch (scan_) {
        case Scan::escape:
            sequence_ += char(b);
            if (b == '[') {
                scan_ = Scan::csi;
            } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
                scan_ = Scan::string;
            } else if (b >= 0x20 && b <= 0x2F) {
                scan_ = Scan::escapeIntermediate;
            } else if (b == 0x1B) {
                sequence_ = QByteArray(1, char(b));
            } else {
                done = true;
                if (b == 'c') x10Mouse_ = false; // a full reset
            }
            break;
        case Scan::escapeIntermediate:
            sequence_ += char(b);
            if (b >= 0x30) done = transparent = true; // character set choices
            break;
        case Scan::csi:
            if (b == 0x1B) { // cut short: what came is dropped, a new one starts
                sequence_ = QByteArray(1, char(b));
                scan_ = Scan::escape;
                break;
            }
            sequence_ += char(b);
            if (sequence_.size() > 1024) { // no sequence is this long: passed on as it is
                feedPiece(sequence_.constData(), size_t(sequence_.size()), false);
                sequence_.clear();
                scan_ = Scan::ground;
                lastGlyphRow_.reset();
                break;
            }
            if (b >= 0x40 && b <= 0x7E) {
                done = true;
                transparent = b == 'm';
                QByteArray params = sequence_.mid(2, sequence_.size() - 3);
                bool plain = std::all_of(params.begin(), params.end(), [](char c) {
                    return (c >= '0' && c <= '9') || c == ';' || c == ':';
                });
                // X10 compatibility mouse mode (9), which libvterm leaves out, is kept here.
                if ((b == 'h' || b == 'l') && sequence_.startsWith("\x1b[?") &&
                    sequence_.mid(3, sequence_.size() - 4).split(';').contains("9"))
                    x10Mouse_ = b == 'h';
                if (b == 'm' && plain) {
                    bool keep = true;
                    QByteArray rewritten = rewriteSgr(params, keep);
                    sequence_ = keep ? "\x1b[" + rewritten + "m" : QByteArray();
                }
            }
            break;
        case Scan::string:
            sequence_ += char(b);
            if (b == 0x07) done = transparent = true;
            if (b == 0x1B) scan_ = Scan::stringEscape;
            break;
        case Scan::stringEscape:
            sequence_ += char(b);
            if (b == '\\') {
                done = transparent = true;
            } else if (b != 0x1B) {
                scan_ = Scan::string;
            }
            break;
        case Scan::ground: break;
        }
        if (!done) {
            // A string can be long (a title, a hyperlink): it is passed on as it comes.
            if ((scan_ == Scan::string || scan_ == Scan::stringEscape) && sequence_.size() > 4096) {
                feedPiece(sequence_.constData(), size_t(sequence_.size()), false);
                sequence_.clear();
            }
            continue;
        }
        if (!transparent) lastGlyphRow_.reset();
        if (!sequence_.isEmpty()) feedPiece(sequence_.constData(), size_t(sequence_.size()), false);
        sequence_.clear();
        scan_ = Scan::ground;
    }
    if (scan_ == Scan::ground) flushText(n);
    vterm_screen_flush_damage(screen_);
    scheduleRepaint();
}

void TarloTerminalView::feedPiece(const char* bytes, size_t length, bool text) {
    feedingText_ = text;
    pushedRows_ = 0;
    vterm_input_write(vt_, bytes, length);
    feedingText_ = false;
}

void TarloTerminalView::noteDamage(int startRow, int endRow, int startCol, int endCol) {
    startRow = std::max(startRow, 0);
    endRow = std::min(endRow, int(wrapped_.size()));
    // A row cleared whole (erased, or new at the bottom after a scroll) continues nothing.
    bool fullRow = startCol == 0 && endCol >= cols_;
    bool glyph = feedingText_ && endRow - startRow == 1 && endCol - startCol <= 2;
    if (fullRow && !glyph)
        for (int r = startRow; r < endRow; ++r) wrapped_[size_t(r)] = false;
    if (!glyph) return;
    // The glyph after one at the end of the row above, with no control between: a wrap.
    if (startCol == 0 && lastGlyphRow_ == startRow - 1 && lastGlyphEnd_ >= cols_ - 1 && startRow >= 1)
        wrapped_[size_t(startRow - 1)] = true;
    lastGlyphRow_ = startRow;
    lastGlyphEnd_ = endCol;
}

void TarloTerminalView::noteMove(int destRow, int srcRow, int rowCount, bool fullWidth) {
    pushedRows_ = 0;
    std::vector<bool> moved(size_t(std::max(rowCount, 0)), false);
    for (int i = 0; i < rowCount; ++i)
        if (srcRow + i >= 0 && srcRow + i < int(wrapped_.size()))
            moved[size_t(i)] = wrapped_[size_t(srcRow + i)];
    for (int i = 0; i < rowCount; ++i)
        if (destRow + i >= 0 && destRow + i < int(wrapped_.size()))
            wrapped_[size_t(destRow + i)] = fullWidth && moved[size_t(i)];
    if (lastGlyphRow_ && *lastGlyphRow_ >= srcRow && *lastGlyphRow_ < srcRow + rowCount)
        *lastGlyphRow_ += destRow - srcRow;
}

// Bytes go out as the terminal takes them: never a loop on a full terminal here, so the program's
// output is read meanwhile and the app keeps answering.
void TarloTerminalView::send(const QByteArray& bytes) {
    if (startPending_) {
        pendingInput_ += bytes; // onSend sees them when they go
        return;
    }
    if (onSend) onSend(bytes);
    if (masterFd_ < 0 || hungUp_) return;
    outgoing_ += bytes;
    flushOutgoing();
}

void TarloTerminalView::flushOutgoing() {
    while (outgoingAt_ < outgoing_.size() && masterFd_ >= 0) {
        ssize_t n =
            write(masterFd_, outgoing_.constData() + outgoingAt_, size_t(outgoing_.size() - outgoingAt_));
        if (n > 0) {
            outgoingAt_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break; // full: the writer is told when there is room
        outgoing_.clear();                   // the terminal is gone: what was left cannot be delivered
        outgoingAt_ = 0;
        break;
    }
    if (outgoingAt_ >= outgoing_.size()) {
        outgoing_.clear();
        outgoingAt_ = 0;
    } else if (outgoingAt_ > (1 << 20) && outgoingAt_ > outgoing_.size() / 2) {
        outgoing_.remove(0, outgoingAt_);
        outgoingAt_ = 0;
    }
    bool waiting = outgoingAt_ < outgoing_.size() && masterFd_ >= 0;
    if (waiting && !writer_) {
        writer_ = new QSocketNotifier(masterFd_, QSocketNotifier::Write, this);
        connect(writer_, &QSocketNotifier::activated, this, &TarloTerminalView::flushOutgoing);
    }
    if (writer_) writer_->setEnabled(waiting);
}

void TarloTerminalView::terminate() {
    startPending_ = false;
    pendingInput_.clear();
    outgoing_.clear();
    outgoingAt_ = 0;
    if (reader_) {
        reader_->setEnabled(false);
        reader_->deleteLater();
        reader_ = nullptr;
    }
    if (writer_) {
        writer_->setEnabled(false);
        writer_->deleteLater();
        writer_ = nullptr;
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

// The program ended by itself: its last screen stays, with a line saying so, and no caret.
void TarloTerminalView::showEnded(int status) {
    if (ended_) return;
    ended_ = true;
    QString how = WIFEXITED(status)     ? QString("exited with status %1").arg(WEXITSTATUS(status))
                  : WIFSIGNALED(status) ? QString("was ended by signal %1").arg(WTERMSIG(status))
                                        : QString("ended");
    QString line = "[The program " + how + ".";
    if (!endNotice_.isEmpty()) line += " " + endNotice_;
    line += "]";
    feed(QByteArray("\x1b[0m") + (cursor_.x() != 0 ? "\r\n" : "") + line.toUtf8() + "\x1b[?25l");
    cursorVisible_ = false;
    update();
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
            if (hungUp_ && masterFd_ >= 0) showEnded(r == pid_ ? status : 0);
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
    // Rows libvterm pushes into the history or takes back from it take their wrap marks along.
    pushedRows_ = poppedRows_ = 0;
    std::vector<bool> before = wrapped_;
    vterm_set_size(vt_, rows_, cols_);
    vterm_screen_flush_damage(screen_);
    wrapped_ = before;
    wrapped_.erase(wrapped_.begin(),
                   wrapped_.begin() + std::min<ptrdiff_t>(pushedRows_, ptrdiff_t(wrapped_.size())));
    wrapped_.insert(wrapped_.begin(), size_t(poppedRows_), false);
    wrapped_.resize(size_t(rows_), false);
    otherWrapped_.resize(size_t(rows_), false);
    lastGlyphRow_.reset();
    pushedRows_ = poppedRows_ = 0;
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

const TarloTerminalView::Line& TarloTerminalView::lineAt(int line, Line& scratch) const {
    if (line < int(history_.size())) return history_[size_t(line)];
    scratch = screenLine(line - int(history_.size()));
    return scratch;
}

bool TarloTerminalView::lineWrapped(int line) const {
    if (line < 0) return false;
    if (line < int(historyWrapped_.size())) return historyWrapped_[size_t(line)];
    size_t row = size_t(line - int(historyWrapped_.size()));
    return row < wrapped_.size() && wrapped_[row];
}

QString TarloTerminalView::rowText(int row) const {
    Line scratch;
    const Line* line = shownLine(row, scratch);
    if (!line) return {};
    QString out;
    for (const Cell& c : *line)
        if (c.width != 0) out += c.chars[0] ? c.text() : QStringLiteral(" ");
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
    vterm_state_focus_in(vterm_obtain_state(vt_)); // reported when the program asked (1004)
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
    vterm_state_focus_out(vterm_obtain_state(vt_));
    QWidget::focusOutEvent(event);
}

void TarloTerminalView::paintEvent(QPaintEvent*) {
    dirty_ = false;
    ++paints_;
    QPainter p(this);
    p.fillRect(rect(), colors_.background);
    int lineBase = int(history_.size()) - scrollBack_;
    auto selected = [&](int col, int line) {
        if (!selectFrom_ || !selectTo_) return false;
        QPoint a = *selectFrom_, b = *selectTo_;
        if (std::pair(a.y(), a.x()) > std::pair(b.y(), b.x())) std::swap(a, b);
        return std::pair(line, col) >= std::pair(a.y(), a.x()) &&
               std::pair(line, col) < std::pair(b.y(), b.x());
    };
    const QFontMetricsF metrics(font_);
    const double baseline = (cell_.height() - metrics.height()) / 2 + metrics.ascent();
    // Cells of one look next to each other are drawn as one run: a run of plain ASCII in the
    // monospaced font lands on the grid; anything else (wide, combining, other scripts that may
    // come from another font) is drawn in its own box.
    struct Look {
        QColor fg;
        bool bold, italic, underline, strike;
        bool operator==(const Look&) const = default;
    };
    QString run;
    std::optional<Look> runLook;
    double runX = 0, runY = 0;
    auto fontFor = [&](const Look& look) {
        QFont f = font_;
        if (look.bold) f.setBold(true);
        if (look.italic) f.setItalic(true);
        if (look.underline) f.setUnderline(true);
        if (look.strike) f.setStrikeOut(true);
        return f;
    };
    auto flushRun = [&] {
        bool blank = std::all_of(run.begin(), run.end(), [](QChar ch) { return ch == QLatin1Char(' '); });
        if (runLook && !run.isEmpty() && (!blank || runLook->underline || runLook->strike)) {
            p.setFont(fontFor(*runLook));
            p.setPen(runLook->fg);
            p.drawText(QPointF(runX, runY + baseline), run);
        }
        run.clear();
        runLook.reset();
    };
    for (int r = 0; r < rows_; ++r) {
        Line scratch;
        const Line* line = shownLine(r, scratch);
        if (!line) continue;
        double y = r * cell_.height();
        for (int c = 0; c < int(line->size()); ++c) {
            const Cell& cell = (*line)[size_t(c)];
            if (cell.width == 0) continue; // drawn with the wide character before it
            QColor fg = cell.defaultFg ? colors_.foreground : QColor(cell.fg);
            QColor bg = cell.defaultBg ? colors_.background : QColor(cell.bg);
            if (cell.reverse) std::swap(fg, bg);
            if (cell.dim)
                fg = QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2,
                            (fg.blue() + bg.blue()) / 2);
            if (selected(c, lineBase + r)) bg = colors_.selection;
            bool caret =
                scrollBack_ == 0 && cursorVisible_ && hasFocus() && r == cursor_.y() && c == cursor_.x();
            if (caret) bg = colors_.caret, fg = colors_.caretText;
            QRectF box(c * cell_.width(), y, cell_.width() * std::max<int>(cell.width, 1), cell_.height());
            if (bg != colors_.background) p.fillRect(box, bg);
            Look look{fg, cell.bold, cell.italic, cell.underline, cell.strike};
            char32_t ch = cell.chars[0] ? cell.chars[0] : U' ';
            if (cell.width == 1 && ch >= 0x20 && ch < 0x7F && !cell.chars[1]) {
                if (runLook != look || run.size() != c - int(std::lround(runX / cell_.width()))) flushRun();
                if (!runLook) runLook = look, runX = box.x(), runY = y;
                run += QChar(char16_t(ch));
                continue;
            }
            flushRun();
            if (ch == U' ' && !cell.underline && !cell.strike) continue;
            p.setFont(fontFor(look));
            p.setPen(fg);
            p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter,
                       cell.chars[0] ? cell.text() : QStringLiteral(" "));
        }
        flushRun();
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
    if (key == '?') return char(0x7F);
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
    // The keys every Linux terminal keeps for itself: Shift+Insert pastes the PRIMARY selection,
    // Shift+PgUp/PgDn scroll the history half a screen (a full-screen program has none: it gets them).
    if (shift && !ctrl && !alt && key == Qt::Key_Insert) return pastePrimary();
    if (shift && !ctrl && !alt && !altScreen_ && (key == Qt::Key_PageUp || key == Qt::Key_PageDown))
        return scrollBackBy((key == Qt::Key_PageUp ? 1 : -1) * std::max(1, rows_ / 2));
    if (ended_) return; // nothing reads them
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

// A program that tracks the mouse is told of clicks and drags; Shift keeps them for the selection.
bool TarloTerminalView::reportsMouse(Qt::KeyboardModifiers mods) const {
    return (mouseMode_ != 0 || x10Mouse_) && !(mods & Qt::ShiftModifier) && !ended_ && scrollBack_ == 0;
}

bool TarloTerminalView::reportMouse(QMouseEvent* event, bool pressed) {
    Qt::MouseButton button = event->button();
    int code = button == Qt::LeftButton     ? 1
               : button == Qt::MiddleButton ? 2
               : button == Qt::RightButton  ? 3
                                            : 0;
    if (code == 0) return false;
    if (pressed ? !reportsMouse(event->modifiers()) : !(reported_ & button)) return false;
    QPoint cell = cellAt(event->position());
    if (mouseMode_ == 0) {
        // X10 compatibility: presses only, without modifiers, in the X10 encoding.
        if (!pressed) return false;
        auto coordinate = [](int v) { return char(std::min(32 + v + 1, 255)); };
        send(QByteArray("\x1b[M") + char(32 + code - 1) + coordinate(cell.x()) + coordinate(cell.y()));
        selectFrom_.reset();
        selectTo_.reset();
        return true;
    }
    // libvterm encodes the report in the mode and encoding the program chose, as xterm does.
    vterm_mouse_move(vt_, cell.y(), cell.x(), modifiersOf(event->modifiers()));
    vterm_mouse_button(vt_, code, pressed, modifiersOf(event->modifiers()));
    reported_.setFlag(button, pressed);
    return true;
}

void TarloTerminalView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (reportMouse(event, true)) return;
    if (event->button() == Qt::MiddleButton) return pastePrimary();
    if (event->button() != Qt::LeftButton) return;
    QPoint at = lineCellAt(event->position());
    // A third click soon after a double click on the same cell selects the line.
    bool third = lastDoubleClick_ >= 0 &&
                 event->timestamp() - quint64(lastDoubleClick_) <=
                     quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                 lastDoubleClickAt_ == at;
    lastDoubleClick_ = -1;
    selectUnit(at, third ? Unit::line : Unit::cell);
}

// Starts a selection of the unit at the point (column, line); a word or a line is PRIMARY at once.
void TarloTerminalView::selectUnit(QPoint at, Unit unit) {
    unit_ = unit;
    anchor_ = unit == Unit::cell ? std::pair(at, at) : unitAt(at, unit);
    selectFrom_ = anchor_.first;
    selectTo_ = unit == Unit::cell ? anchor_.first : anchor_.second;
    if (unit != Unit::cell) publishSelection();
    update();
}

QPoint TarloTerminalView::lineCellAt(QPointF point) const {
    QPoint c = cellAt(point);
    return QPoint(c.x(), int(history_.size()) - scrollBack_ + c.y());
}

void TarloTerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (reportMouse(event, true)) return;
    if (event->button() != Qt::LeftButton) return;
    QPoint at = lineCellAt(event->position());
    lastDoubleClick_ = qint64(event->timestamp());
    lastDoubleClickAt_ = at;
    selectUnit(at, Unit::word);
}

void TarloTerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (reported_ ||
        (mouseTracking() && event->buttons() == Qt::NoButton && reportsMouse(event->modifiers()))) {
        QPoint cell = cellAt(event->position());
        vterm_mouse_move(vt_, cell.y(), cell.x(), modifiersOf(event->modifiers()));
        return;
    }
    if (!selectFrom_ || !(event->buttons() & Qt::LeftButton)) return;
    QPoint at = lineCellAt(event->position());
    if (unit_ == Unit::cell) {
        // Cells are selected from the one pressed to the one under the pointer, both included.
        QPoint from = anchor_.first;
        bool back = std::pair(at.y(), at.x()) < std::pair(from.y(), from.x());
        selectFrom_ = back ? at : from;
        selectTo_ = back ? QPoint(from.x() + 1, from.y()) : QPoint(at.x() + 1, at.y());
    } else {
        selectUnits(at);
    }
    update();
}

void TarloTerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (reportMouse(event, false)) return;
    if (selectFrom_ && selectTo_ && *selectFrom_ == *selectTo_) selectFrom_.reset(), selectTo_.reset();
    if (event->button() == Qt::LeftButton) publishSelection();
    update();
}

// Words are runs of letters, digits and underscores, as xterm's default classes have them; any
// other character is a word of its own, and so is a run of blanks.
std::pair<QPoint, QPoint> TarloTerminalView::unitAt(QPoint at, Unit unit) const {
    int line = std::clamp(at.y(), 0, lineCount() - 1);
    if (unit == Unit::line) {
        // The whole line, with the rows the terminal wrapped it onto.
        int first = line, last = line;
        while (first > 0 && lineWrapped(first - 1)) --first;
        while (last < lineCount() - 1 && lineWrapped(last)) ++last;
        return {QPoint(0, first), QPoint(cols_, last)};
    }
    Line scratch;
    const Line& cells = lineAt(line, scratch);
    int n = int(cells.size());
    if (n == 0) return {QPoint(0, line), QPoint(0, line)};
    int col = std::clamp(at.x(), 0, n - 1);
    while (col > 0 && cells[size_t(col)].width == 0) --col;
    auto kind = [&](int c) {
        while (c > 0 && cells[size_t(c)].width == 0) --c;
        char32_t ch = cells[size_t(c)].chars[0];
        if (ch == 0 || ch == U' ') return 0;
        if (ch == U'_' || QChar::isLetterOrNumber(ch)) return 1;
        return 2 + int(ch);
    };
    int k = kind(col), from = col, to = col + 1;
    if (k >= 2) return {QPoint(col, line), QPoint(col + std::max<int>(cells[size_t(col)].width, 1), line)};
    while (from > 0 && kind(from - 1) == k) --from;
    while (to < n && kind(to) == k) ++to;
    while (from > 0 && cells[size_t(from)].width == 0) --from;
    return {QPoint(from, line), QPoint(to, line)};
}

void TarloTerminalView::selectUnits(QPoint to) {
    std::pair<QPoint, QPoint> here = unitAt(to, unit_);
    auto before = [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); };
    selectFrom_ = before(here.first, anchor_.first) ? here.first : anchor_.first;
    selectTo_ = before(anchor_.second, here.second) ? here.second : anchor_.second;
}

namespace {
QString& lastSelected() {
    static QString text; // where the platform has no PRIMARY selection
    return text;
}
} // namespace

void TarloTerminalView::publishSelection() {
    if (!hasSelection()) return;
    QString text = selectedText();
    lastSelected() = text;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

QString TarloTerminalView::primaryText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : lastSelected();
}

void TarloTerminalView::pastePrimary() {
    pasteText(primaryText());
}

bool TarloTerminalView::hasSelection() const {
    return selectFrom_ && selectTo_ && *selectFrom_ != *selectTo_;
}

QString TarloTerminalView::selectedText() const {
    if (!hasSelection()) return {};
    QPoint a = *selectFrom_, b = *selectTo_;
    if (std::pair(a.y(), a.x()) > std::pair(b.y(), b.x())) std::swap(a, b);
    QString out;
    for (int l = std::max(a.y(), 0); l <= b.y() && l < lineCount(); ++l) {
        Line scratch;
        const Line& line = lineAt(l, scratch);
        QString text;
        int from = l == a.y() ? a.x() : 0, to = l == b.y() ? b.x() : int(line.size());
        // Begun on the second half of a wide character, the selection takes the character whole.
        while (from > 0 && from < int(line.size()) && line[size_t(from)].width == 0) --from;
        for (int c = std::max(from, 0); c < std::min(to, int(line.size())); ++c) {
            const Cell& cell = line[size_t(c)];
            if (cell.width == 0) continue; // the second half of a wide character
            text += cell.chars[0] ? cell.text() : QStringLiteral(" ");
        }
        // A line the terminal wrapped goes on in the next one; the end of any other is trimmed.
        bool joined = lineWrapped(l) && l < b.y();
        if (!joined)
            while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        out += text;
        if (l < b.y() && !joined) out += QLatin1Char('\n');
    }
    return out;
}

void TarloTerminalView::copy() {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TarloTerminalView::paste() {
    pasteText(QGuiApplication::clipboard()->text());
}

QByteArray TarloTerminalView::pastedBytes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        char16_t u = c.unicode();
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue; // CR LF: one Enter
        if (u == u'\n' || u == u'\r')
            out += QLatin1Char('\r');
        else if (u == u'\t')
            out += c;
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out.toUtf8();
}

void TarloTerminalView::pasteText(const QString& text) {
    if (text.isEmpty() || ended_) return;
    scrollBack_ = 0;
    // Bracketed when the program asked for it (libvterm knows), so a pasted line never runs by
    // itself; nothing in the text can end the bracketing early.
    vterm_keyboard_start_paste(vt_);
    send(pastedBytes(text));
    vterm_keyboard_end_paste(vt_);
    update();
}

} // namespace tarlo
