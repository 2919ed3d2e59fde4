#pragma once
// What a key, a click, the wheel, a paste or the keyboard coming and going sends to the program,
// byte for byte as xterm sends it by default (no modifyOtherKeys), in the modes the program chose.
// Pure functions of their arguments: nothing here touches a terminal.

#include <QByteArray>
#include <QPoint>
#include <QString>

namespace tarlo {

// The modes a program sets that change what the terminal sends.
struct TerminalModes {
    enum class Mouse { off, x10, press, drag, any }; // 9, 1000, 1002, 1003
    enum class Encoding { x10, utf8, sgr, urxvt };   // the default, 1005, 1006, 1015
    bool applicationCursor = false;                  // 1
    bool newline = false;                            // 20 (ANSI, not private)
    bool bracketedPaste = false;                     // 2004
    bool focusReports = false;                       // 1004
    Mouse mouse = Mouse::off;
    Encoding encoding = Encoding::x10;

    // A private mode set (h) or reset (l); modes not kept here are left alone. As in xterm,
    // resetting any mouse mode or encoding returns to none and to the default.
    void setPrivate(int mode, bool on);
    bool tracksMouse() const { return mouse != Mouse::off; }
};

// Wheel events to whole lines, positive upwards: precise deltas in cell heights, the rest carried
// to the next event and dropped when a gesture starts; notches counted whole (a fine wheel sends
// parts of one): one notch is a line, 2 to 5 three, 6 to 9 ten, 10 or more a screen but at least 20.
struct WheelSteps {
    double pixels = 0;
    int angle = 0; // in 120ths of a notch, not yet a whole notch
    int lines(QPoint pixelDelta, QPoint angleDelta, bool gestureStart, double cellHeight, int rows);
    void reset() { pixels = 0, angle = 0; }
};

namespace TerminalInput {

enum class MouseAct { press, release, motion, wheel };

// A key: the cursor, editing and function keys with their modifier parameters, Enter, Tab,
// Backspace, Escape, Ctrl with a character as a control character, and Alt as an ESC before the
// key. Empty for a key that sends nothing (a modifier alone).
QByteArray key(int key, Qt::KeyboardModifiers modifiers, const QString& text, const TerminalModes& modes);

// A mouse report, or nothing when the program's mode does not report it. Buttons are 0 (left),
// 1 (middle) and 2 (right); for the wheel 0 is up and 1 down; for motion the button held, or -1.
// Cells count from 0.
QByteArray mouse(MouseAct act, int button, QPoint cell, Qt::KeyboardModifiers modifiers,
                 const TerminalModes& modes);

// The wheel over a full-screen program that does not track the mouse: a cursor key per line.
QByteArray wheelKeys(int lines, const TerminalModes& modes);

// The keyboard came (true) or went, when the program asked to hear of it.
QByteArray focus(bool in, const TerminalModes& modes);

// The bytes a paste of the text sends between the brackets: line breaks become CR, and every
// other control character (ESC, C0 but tab, DEL, C1) a space, as xterm does, so a pasted text
// can neither end the bracketing nor act as a key.
QByteArray pastedBytes(const QString& text);
// A whole paste: bracketed when the program asked.
QByteArray paste(const QString& text, const TerminalModes& modes);

} // namespace TerminalInput
} // namespace tarlo
