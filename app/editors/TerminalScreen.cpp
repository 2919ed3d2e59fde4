#include "app/editors/TerminalScreen.h"

#include <vterm.h>

#include <algorithm>

namespace tarlo {

namespace {

VTermColor toVTerm(const QColor& c) {
    VTermColor v;
    vterm_color_rgb(&v, uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    return v;
}

// libvterm's cells have no faint or concealed attribute: they are kept in its font number, which
// programs hardly use (their own font choices, 10-19, are dropped).
constexpr int kDimFont = 1, kConcealFont = 2;

// SGR parameters as libvterm should see them, given the font it holds now: faint (2) and
// concealed (8) set their bits of the font, normal intensity (22), revealed (28) and a reset
// clear them. Colour arguments (38;5;n, 38;2;r;g;b) are passed over. Empty when nothing is left.
QByteArray rewriteSgr(const QByteArray& params, int font, bool& keep) {
    QList<QByteArray> in = params.split(';');
    QList<QByteArray> out;
    bool reset = false;
    int wanted = font;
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
        if (value == 0)
            reset = true, wanted = 0, out << p;
        else if (value == 2)
            wanted |= kDimFont;
        else if (value == 22)
            wanted &= ~kDimFont, out << p;
        else if (value == 8)
            wanted |= kConcealFont;
        else if (value == 28)
            wanted &= ~kConcealFont;
        else if (value < 10 || value > 19)
            out << p;
    }
    if (wanted != (reset ? 0 : font)) out << QByteArray::number(10 + wanted);
    keep = !out.isEmpty();
    return out.join(';');
}

} // namespace

// libvterm's callbacks, with access to the screen.
struct ScreenCallbacks {
    static TerminalScreen* of(void* user) { return static_cast<TerminalScreen*>(user); }
    static int damage(VTermRect r, void* user) {
        of(user)->noteDamage(r.start_row, r.end_row, r.start_col, r.end_col);
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect src, void* user) {
        TerminalScreen* s = of(user);
        s->noteMove(dest.start_row, src.start_row, dest.end_row - dest.start_row,
                    src.start_col == 0 && src.end_col >= s->cols_);
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos old, int visible, void* user) {
        TerminalScreen* s = of(user);
        s->cursor_ = QPoint(pos.col, pos.row);
        s->cursorVisible_ = visible;
        s->damage(old.row, old.row + 1);
        s->damage(pos.row, pos.row + 1);
        return 1;
    }
    static int termProp(VTermProp prop, VTermValue* value, void* user) {
        TerminalScreen* s = of(user);
        if (prop == VTERM_PROP_ALTSCREEN && s->altScreen_ != bool(value->boolean)) {
            std::swap(s->wrapped_, s->otherWrapped_);
            s->altScreen_ = value->boolean;
            if (s->altScreen_) s->wrapped_.assign(size_t(s->rows_), false);
            s->wrapped_.resize(size_t(s->rows_), false);
            s->lastGlyphRow_.reset();
            s->changed(s->top_, s->endLine());
            if (s->onScreenSwitch) s->onScreenSwitch();
        } else if (prop == VTERM_PROP_CURSORVISIBLE) {
            s->cursorVisible_ = value->boolean;
        }
        s->damage(0, s->rows_);
        return 1;
    }
    static int pushLine(int cols, const VTermScreenCell* cells, void* user) {
        of(user)->pushLine(cols, cells);
        return 1;
    }
    static int popLine(int cols, VTermScreenCell* cells, void* user) {
        return of(user)->popLine(cols, cells) ? 1 : 0;
    }
    static void output(const char* s, size_t len, void* user) {
        if (of(user)->onAnswer) of(user)->onAnswer(QByteArray(s, qsizetype(len)));
    }
};

QString TerminalScreen::Cell::text() const {
    int n = 0;
    while (n < int(chars.size()) && chars[size_t(n)]) ++n;
    return QString::fromUcs4(chars.data(), n);
}

TerminalScreen::TerminalScreen(int rows, int columns) : rows_(rows), cols_(columns) {
    for (int i = 0; i < 16; ++i) palette_[size_t(i)] = xtermColor(i);
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {&ScreenCallbacks::damage,
                                                   &ScreenCallbacks::moveRect,
                                                   &ScreenCallbacks::moveCursor,
                                                   &ScreenCallbacks::termProp,
                                                   nullptr,
                                                   nullptr,
                                                   &ScreenCallbacks::pushLine,
                                                   &ScreenCallbacks::popLine};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_output_set_callback(vt_, &ScreenCallbacks::output, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL); // each glyph is heard of as it is put
    vterm_screen_reset(screen_, 1);
    wrapped_.assign(size_t(rows_), false);
    otherWrapped_.assign(size_t(rows_), false);
}

TerminalScreen::~TerminalScreen() {
    vterm_free(vt_);
}

QColor TerminalScreen::xtermColor(int index) {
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

QColor TerminalScreen::indexedColor(int index) const {
    if (index >= 0 && index < 16) return palette_[size_t(index)];
    return xtermColor(index);
}

void TerminalScreen::setColors(const QColor& foreground, const QColor& background,
                               const std::array<QColor, 16>& palette) {
    foreground_ = foreground;
    background_ = background;
    palette_ = palette;
    VTermState* state = vterm_obtain_state(vt_);
    VTermColor fg = toVTerm(foreground), bg = toVTerm(background);
    vterm_state_set_default_colors(state, &fg, &bg);
    for (int i = 0; i < 16; ++i) {
        VTermColor c = toVTerm(palette[size_t(i)]);
        vterm_state_set_palette_color(state, i, &c);
    }
    damage(0, rows_);
}

TerminalScreen::Cell TerminalScreen::cellFrom(const void* vtermCell) const {
    const VTermScreenCell& c = *static_cast<const VTermScreenCell*>(vtermCell);
    Cell out;
    if (c.chars[0] == uint32_t(-1)) {
        out.width = 0; // the second half of a wide character: drawn and copied with the first
    } else {
        for (size_t i = 0; i < out.chars.size() && i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
            out.chars[i] = char32_t(c.chars[i]);
        out.width = uint8_t(std::max(1, int(c.width)));
    }
    out.defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    out.defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    auto rgb = [this](VTermColor color) {
        if (VTERM_COLOR_IS_INDEXED(&color)) return indexedColor(color.indexed.idx).rgb();
        vterm_screen_convert_color_to_rgb(screen_, &color);
        return qRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    };
    if (!out.defaultFg) out.fg = rgb(c.fg);
    if (!out.defaultBg) out.bg = rgb(c.bg);
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.strike = c.attrs.strike;
    out.dim = c.attrs.font & kDimFont;
    out.concealed = c.attrs.font & kConcealFont;
    return out;
}

// Output is fed to libvterm in pieces of text and of controls, so that the screen's damage tells
// where each glyph of unbroken text went: the next glyph at the start of the next row is a wrap.
void TerminalScreen::feed(const char* p, size_t n) {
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
        bool done = false;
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
                if (b == 'c') modes_ = {}; // a full reset
                lastGlyphRow_.reset();
                done = true;
            }
            break;
        case Scan::escapeIntermediate:
            sequence_ += char(b);
            done = b >= 0x30; // character set choices leave the text unbroken
            break;
        case Scan::csi:
            if (b == 0x1B) { // cut short: what came is dropped, a new one starts
                sequence_ = QByteArray(1, char(b));
                scan_ = Scan::escape;
                break;
            }
            sequence_ += char(b);
            if (sequence_.size() > 1024) { // no sequence is this long: passed on as it is
                lastGlyphRow_.reset();
                done = true;
            } else if (b >= 0x40 && b <= 0x7E) {
                controlSequence();
                done = true;
            }
            break;
        case Scan::string:
            sequence_ += char(b);
            if (b == 0x07) done = true;
            if (b == 0x1B) scan_ = Scan::stringEscape;
            break;
        case Scan::stringEscape:
            sequence_ += char(b);
            if (b == '\\')
                done = true;
            else if (b != 0x1B)
                scan_ = Scan::string;
            break;
        case Scan::ground: break;
        }
        if (done) {
            endSequence();
        } else if ((scan_ == Scan::string || scan_ == Scan::stringEscape) && sequence_.size() > 4096) {
            // A string can be long (a title, a hyperlink): it is passed on as it comes.
            feedPiece(sequence_.constData(), size_t(sequence_.size()), false);
            sequence_.clear();
        }
    }
    if (scan_ == Scan::ground) flushText(n);
    vterm_screen_flush_damage(screen_);
}

void TerminalScreen::endSequence() {
    if (!sequence_.isEmpty()) feedPiece(sequence_.constData(), size_t(sequence_.size()), false);
    sequence_.clear();
    scan_ = Scan::ground;
}

// A whole control sequence: kept where the modes need it, rewritten where libvterm would take
// less than xterm does.
void TerminalScreen::controlSequence() {
    const char code = sequence_.back();
    const bool isPrivate = sequence_.startsWith("\x1b[?");
    QByteArray params = sequence_.mid(isPrivate ? 3 : 2, sequence_.size() - (isPrivate ? 4 : 3));
    const bool plain = std::all_of(params.begin(), params.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == ':'; });
    if (!plain) return lastGlyphRow_.reset();
    if (code == 'm' && !isPrivate) {
        // Colours and attributes leave the text unbroken.
        VTermValue font{};
        vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FONT, &font);
        bool keep = true;
        QByteArray rewritten = rewriteSgr(params, font.number, keep);
        sequence_ = keep ? "\x1b[" + rewritten + "m" : QByteArray();
        return;
    }
    lastGlyphRow_.reset();
    if (code == 'J' && !isPrivate && params == "3") {
        // Erase the saved lines, as xterm does for `clear`.
        sequence_.clear();
        return clearHistory();
    }
    if ((code == 'h' || code == 'l') && params.contains(';')) {
        // Every mode of the sequence is set, each fed on its own (libvterm takes only the first).
        const QByteArray lead = isPrivate ? "\x1b[?" : "\x1b[";
        for (const QByteArray& mode : params.split(';')) {
            if (mode.isEmpty()) continue;
            sequence_ = lead + mode + code;
            controlSequence();
            feedPiece(sequence_.constData(), size_t(sequence_.size()), false);
        }
        sequence_.clear();
        return;
    }
    if ((code == 'h' || code == 'l') && isPrivate) modes_.setPrivate(params.toInt(), code == 'h');
    if ((code == 'h' || code == 'l') && !isPrivate && params == "20") modes_.newline = code == 'h';
    if (code == 'p' && sequence_ == "\x1b[!p") modes_.applicationCursor = false; // a soft reset
}

void TerminalScreen::feedPiece(const char* bytes, size_t length, bool text) {
    feedingText_ = text;
    pushedRows_ = 0;
    vterm_input_write(vt_, bytes, length);
    feedingText_ = false;
}

void TerminalScreen::noteDamage(int startRow, int endRow, int startCol, int endCol) {
    startRow = std::max(startRow, 0);
    endRow = std::min(endRow, int(wrapped_.size()));
    damage(startRow, endRow);
    changed(top_ + startRow, top_ + endRow);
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

void TerminalScreen::noteMove(int destRow, int srcRow, int rowCount, bool fullWidth) {
    damage(std::min(destRow, srcRow), std::max(destRow, srcRow) + rowCount);
    // Rows scrolled up into the history keep their numbers; rows moved any other way are drawn
    // over where they land.
    if (pushedRows_ > 0 && destRow == 0 && fullWidth) {
        // Rows below a scrolled region stay where they are, under numbers that moved on.
        const int64_t oldTop = top_ - pushedRows_;
        if (srcRow + rowCount < rows_) changed(oldTop + srcRow + rowCount, oldTop + rows_);
    } else {
        changed(top_ + destRow, top_ + destRow + rowCount);
    }
    pushedRows_ = 0;
    // The marks move with their rows, in place (front to back or back to front as the rows do).
    const int rows = int(wrapped_.size());
    auto move = [&](int i) {
        if (srcRow + i < 0 || srcRow + i >= rows || destRow + i < 0 || destRow + i >= rows) return;
        wrapped_[size_t(destRow + i)] = fullWidth && wrapped_[size_t(srcRow + i)];
    };
    if (destRow < srcRow)
        for (int i = 0; i < rowCount; ++i) move(i);
    else
        for (int i = rowCount - 1; i >= 0; --i) move(i);
    if (lastGlyphRow_ && *lastGlyphRow_ >= srcRow && *lastGlyphRow_ < srcRow + rowCount)
        *lastGlyphRow_ += destRow - srcRow;
}

void TerminalScreen::pushLine(int cols, const void* vtermCells) {
    const auto* cells = static_cast<const VTermScreenCell*>(vtermCells);
    // Full, the ring writes over its oldest line in place: no line is copied or allocated.
    Line* slot;
    if (history_.size() < size_t(historyLimit) && historyCount_ == history_.size()) {
        slot = &history_.emplace_back();
        ++historyCount_;
    } else if (historyCount_ < history_.size()) {
        slot = &history_[(historyHead_ + historyCount_++) % history_.size()];
    } else {
        changed(firstLine(), firstLine() + 1); // the oldest line is gone
        slot = &history_[historyHead_];
        historyHead_ = (historyHead_ + 1) % history_.size();
    }
    // Only up to the last cell that is not blank (Cell::blank, read off the raw cell): a flood of
    // short lines converts a cell or two a line, not the whole row.
    auto blank = [](const VTermScreenCell& c) {
        return !c.chars[0] && c.width <= 1 && VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && !c.attrs.reverse &&
               !c.attrs.underline && !c.attrs.strike;
    };
    int end = cols;
    while (end > 0 && blank(cells[end - 1])) --end;
    slot->cells.clear();
    for (int i = 0; i < end; ++i) slot->cells.push_back(cellFrom(&cells[i]));
    int row = pushedRows_++;
    slot->wrapped = row < int(wrapped_.size()) && wrapped_[size_t(row)];
    ++top_;
}

bool TerminalScreen::popLine(int cols, void* vtermCells) {
    if (historyCount_ == 0) return false;
    auto* cells = static_cast<VTermScreenCell*>(vtermCells);
    const Line& line = history_[(historyHead_ + --historyCount_) % history_.size()];
    for (int i = 0; i < cols; ++i) {
        VTermScreenCell c{};
        c.width = 1;
        if (i < int(line.cells.size())) {
            const Cell& from = line.cells[size_t(i)];
            std::copy(from.chars.begin(), from.chars.end(), c.chars);
            if (from.width == 0) c.chars[0] = uint32_t(-1);
            c.width = char(std::max<uint8_t>(from.width, 1));
        }
        c.fg = toVTerm(foreground_);
        c.bg = toVTerm(background_);
        cells[i] = c;
    }
    ++poppedRows_;
    --top_;
    return true;
}

void TerminalScreen::clearHistory() {
    changed(firstLine(), top_);
    historyHead_ = historyCount_ = 0;
    damage(0, rows_);
}

void TerminalScreen::resize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    changed(top_, endLine());
    rows_ = rows;
    cols_ = cols;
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
    changed(top_, endLine());
    damage(0, rows_);
}

const TerminalScreen::Line& TerminalScreen::line(int64_t number, Line& scratch) const {
    if (number >= firstLine() && number < top_)
        return history_[(historyHead_ + size_t(number - firstLine())) % history_.size()];
    scratch.cells.clear();
    scratch.wrapped = false;
    const int row = int(number - top_);
    if (number < top_ || row >= rows_) return scratch;
    scratch.cells.reserve(size_t(cols_));
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
        scratch.cells.push_back(cellFrom(&cell));
    }
    scratch.wrapped = wrapped_[size_t(row)];
    return scratch;
}

bool TerminalScreen::wrapped(int64_t number) const {
    if (number >= firstLine() && number < top_)
        return history_[(historyHead_ + size_t(number - firstLine())) % history_.size()].wrapped;
    const int64_t row = number - top_;
    return row >= 0 && row < rows_ && wrapped_[size_t(row)];
}

} // namespace tarlo
