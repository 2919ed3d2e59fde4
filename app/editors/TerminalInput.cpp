#include "app/editors/TerminalInput.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tarlo {

void TerminalModes::setPrivate(int mode, bool on) {
    switch (mode) {
    case 1: applicationCursor = on; break;
    case 9: mouse = on ? Mouse::x10 : Mouse::off; break;
    case 1000: mouse = on ? Mouse::press : Mouse::off; break;
    case 1002: mouse = on ? Mouse::drag : Mouse::off; break;
    case 1003: mouse = on ? Mouse::any : Mouse::off; break;
    case 1004: focusReports = on; break;
    case 1005: encoding = on ? Encoding::utf8 : Encoding::x10; break;
    case 1006: encoding = on ? Encoding::sgr : Encoding::x10; break;
    case 1015: encoding = on ? Encoding::urxvt : Encoding::x10; break;
    case 2004: bracketedPaste = on; break;
    default: break;
    }
}

int WheelSteps::lines(QPoint pixelDelta, QPoint angleDelta, bool gestureStart, double cellHeight, int rows) {
    if (!pixelDelta.isNull()) {
        if (gestureStart) pixels = 0;
        pixels += pixelDelta.y();
        const double h = std::max(1.0, cellHeight);
        const int whole = int(pixels / h);
        pixels -= whole * h;
        return whole;
    }
    pixels = 0;
    angle += angleDelta.y();
    const int notches = angle / 120;
    angle -= notches * 120;
    const int n = std::abs(notches);
    if (n == 0) return 0;
    const int magnitude = n <= 1 ? 1 : n <= 5 ? 3 : n <= 9 ? 10 : std::max(rows, 20);
    return notches > 0 ? magnitude : -magnitude;
}

namespace TerminalInput {

namespace {

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int modifierParameter(Qt::KeyboardModifiers m) {
    return 1 + ((m & Qt::ShiftModifier) ? 1 : 0) + ((m & Qt::AltModifier) ? 2 : 0) +
           ((m & Qt::ControlModifier) ? 4 : 0);
}

// The C0 control character xterm sends for Ctrl with a character, as X's own key lookup makes it:
// Ctrl+@..~ and Ctrl+Space drop to 0x00..0x1F, Ctrl+2..8 and Ctrl+/ stand in for the keys that
// are shifted on many layouts; others (Ctrl+. , = - 0 ...) have none and send the character.
std::optional<char> controlCharacter(int key) {
    if (key == ' ' || (key >= '@' && key <= '~')) return char(key & 0x1F);
    if (key == '2') return char(0x00);
    if (key >= '3' && key <= '7') return char(key - '3' + 0x1B);
    if (key == '8' || key == '?') return char(0x7F);
    if (key == '/') return char(0x1F);
    return std::nullopt;
}

// A coordinate or button byte of the X10 and UTF-8 encodings.
void putCoordinate(QByteArray& out, int value, bool utf8) {
    if (!utf8) {
        out += char(std::min(value, 255));
        return;
    }
    value = std::min(value, 2047);
    if (value < 0x80) {
        out += char(value);
    } else {
        out += char(0xC0 | (value >> 6));
        out += char(0x80 | (value & 0x3F));
    }
}

} // namespace

QByteArray key(int key, Qt::KeyboardModifiers mods, const QString& text, const TerminalModes& modes) {
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier,
               alt = mods & Qt::AltModifier;
    const int m = modifierParameter(mods);
    // Cursor keys, Home, End and KP_Begin (the keypad's 5 without Num Lock, Qt's Clear): ESC [ x,
    // ESC O x in application cursor mode, ESC [ 1 ; m x with modifiers.
    static const std::pair<int, char> cursor[] = {
        {Qt::Key_Up, 'A'},   {Qt::Key_Down, 'B'}, {Qt::Key_Right, 'C'}, {Qt::Key_Left, 'D'},
        {Qt::Key_Home, 'H'}, {Qt::Key_End, 'F'},  {Qt::Key_Clear, 'E'}};
    for (auto [qt, code] : cursor) {
        if (key != qt) continue;
        if (m > 1) return "\x1b[1;" + QByteArray::number(m) + code;
        return QByteArray(modes.applicationCursor ? "\x1bO" : "\x1b[") + code;
    }
    // Editing keys, F5 to F12 and Menu: ESC [ n ~, ESC [ n ; m ~ with modifiers.
    static const std::pair<int, int> numbered[] = {
        {Qt::Key_Insert, 2}, {Qt::Key_Delete, 3}, {Qt::Key_PageUp, 5}, {Qt::Key_PageDown, 6},
        {Qt::Key_F5, 15},    {Qt::Key_F6, 17},    {Qt::Key_F7, 18},    {Qt::Key_F8, 19},
        {Qt::Key_F9, 20},    {Qt::Key_F10, 21},   {Qt::Key_F11, 23},   {Qt::Key_F12, 24},
        {Qt::Key_Menu, 29}};
    for (auto [qt, n] : numbered) {
        if (key != qt) continue;
        QByteArray out = "\x1b[" + QByteArray::number(n);
        if (m > 1) out += ";" + QByteArray::number(m);
        return out + "~";
    }
    // F1 to F4: ESC O P..S, ESC [ 1 ; m P..S with modifiers.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4) {
        const char code = char('P' + (key - Qt::Key_F1));
        return m > 1 ? "\x1b[1;" + QByteArray::number(m) + code : QByteArray("\x1bO") + code;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (modes.newline) return "\r\n";
        return alt ? "\x1b\r" : "\r";
    }
    QByteArray bytes;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift))
        return "\x1b[Z";
    else if (key == Qt::Key_Tab)
        bytes = "\t";
    else if (key == Qt::Key_Backspace)
        bytes = ctrl ? "\x08" : "\x7f";
    else if (key == Qt::Key_Escape)
        bytes = "\x1b";
    else if (std::optional<char> c = ctrl ? controlCharacter(key) : std::nullopt)
        bytes = QByteArray(1, *c);
    else
        bytes = text.toUtf8();
    if (bytes.isEmpty()) return {};
    return alt ? "\x1b" + bytes : bytes;
}

QByteArray mouse(MouseAct act, int button, QPoint cell, Qt::KeyboardModifiers mods,
                 const TerminalModes& modes) {
    using Mouse = TerminalModes::Mouse;
    using Encoding = TerminalModes::Encoding;
    if (modes.mouse == Mouse::off) return {};
    // X10 compatibility reports presses only (the wheel's included), without modifiers.
    const bool x10 = modes.mouse == Mouse::x10;
    if (x10 && (act == MouseAct::release || act == MouseAct::motion)) return {};
    if (act == MouseAct::motion) {
        if (modes.mouse == Mouse::press) return {};
        if (button < 0 && modes.mouse != Mouse::any) return {};
    }
    const bool sgr = modes.encoding == Encoding::sgr;
    int code = act == MouseAct::wheel             ? 64 + button
               : act == MouseAct::motion          ? 32 + (button < 0 ? 3 : button)
               : act == MouseAct::release && !sgr ? 3
                                                  : button;
    if (!x10) {
        if (mods & Qt::ShiftModifier) code += 4;
        if (mods & Qt::AltModifier) code += 8;
        if (mods & Qt::ControlModifier) code += 16;
    }
    const int col = std::max(cell.x(), 0) + 1, row = std::max(cell.y(), 0) + 1;
    switch (modes.encoding) {
    case Encoding::sgr:
        return "\x1b[<" + QByteArray::number(code) + ";" + QByteArray::number(col) + ";" +
               QByteArray::number(row) + (act == MouseAct::release ? "m" : "M");
    case Encoding::urxvt:
        return "\x1b[" + QByteArray::number(32 + code) + ";" + QByteArray::number(col) + ";" +
               QByteArray::number(row) + "M";
    case Encoding::x10:
    case Encoding::utf8: {
        const bool utf8 = modes.encoding == Encoding::utf8;
        QByteArray out = "\x1b[M";
        putCoordinate(out, 32 + code, utf8);
        putCoordinate(out, 32 + col, utf8);
        putCoordinate(out, 32 + row, utf8);
        return out;
    }
    }
    return {};
}

QByteArray wheelKeys(int lines, const TerminalModes& modes) {
    QByteArray one = key(lines > 0 ? Qt::Key_Up : Qt::Key_Down, {}, {}, modes);
    return one.repeated(std::abs(lines));
}

QByteArray focus(bool in, const TerminalModes& modes) {
    if (!modes.focusReports) return {};
    return in ? "\x1b[I" : "\x1b[O";
}

QByteArray pastedBytes(const QString& text) {
    // One pass over the UTF-8 bytes, so a paste of many megabytes converts in a few milliseconds.
    const QByteArray in = text.toUtf8();
    QByteArray out(in.size(), Qt::Uninitialized);
    const char* p = in.constData();
    char* o = out.data();
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (b >= 0x20 && b != 0x7F && b != 0xC2) {
            *o++ = char(b);
        } else if (b == 0xC2) {
            // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
            const bool c1 = i + 1 < n && static_cast<unsigned char>(p[i + 1]) <= 0x9F &&
                            static_cast<unsigned char>(p[i + 1]) >= 0x80;
            if (c1) {
                *o++ = ' ';
                ++i;
            } else {
                *o++ = char(b);
            }
        } else if (b == '\r' && i + 1 < n && p[i + 1] == '\n') {
            // CR LF: one Enter, written at the LF.
        } else if (b == '\n' || b == '\r') {
            *o++ = '\r';
        } else if (b == '\t') {
            *o++ = '\t';
        } else {
            *o++ = ' ';
        }
    }
    out.truncate(o - out.constData());
    return out;
}

QByteArray paste(const QString& text, const TerminalModes& modes) {
    QByteArray body = pastedBytes(text);
    if (!modes.bracketedPaste) return body;
    return "\x1b[200~" + body + "\x1b[201~";
}

} // namespace TerminalInput
} // namespace tarlo
