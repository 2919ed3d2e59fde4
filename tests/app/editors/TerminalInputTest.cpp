// What keys, clicks, the wheel and pastes send, byte for byte as xterm sends them, in each mode a
// program can choose; no window and no terminal are involved.
#include "app/editors/TerminalInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarlo {
namespace {

// Spells bytes as hex pairs parted by spaces, so a failed comparison prints control bytes
// readably: "\x1b[A" becomes "1b 5b 41".
std::string hexOf(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// Starts from default modes and switches each listed private mode on, in the list's order, through
// the same setPrivate that the reset checks below use.
TerminalModes modesOf(const std::vector<int>& privateModes) {
    TerminalModes m;
    for (int mode : privateModes) m.setPrivate(mode, true);
    return m;
}

// Each row is one call of key. A modified special key carries a parameter of 1, plus 1 for Shift,
// 2 for Alt and 4 for Ctrl, so Ctrl+Alt+Left gives 1 + 2 + 4 = 7 in "\x1b[1;7D".
TEST(TerminalInput, Keys) {
    const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                      alt = Qt::AltModifier;
    // Application cursor keys turn a plain Up from "\x1b[A" into "\x1bOA". With a modifier the
    // "\x1b[1;" form stays, since the other one has no room for the parameter.
    TerminalModes app;
    app.applicationCursor = true;
    TerminalModes newline;
    newline.newline = true;
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        // The text that comes with the key. It may differ from what is sent: Ctrl+Space comes with
        // " " and must send NUL, Backspace comes with "\x08" and must send "\x7f".
        QString text;
        TerminalModes modes;
        // A QByteArray made from a literal ends at the first NUL, so the NUL rows use a count and
        // a character. The Alt row splits its literal because "\x1ba" would read the "a" as
        // another hex digit.
        QByteArray expected;
    } cases[] = {
        {"a letter", Qt::Key_A, none, "a", {}, "a"},
        {"a letter with Alt",
         Qt::Key_A,
         alt,
         "a",
         {},
         "\x1b"
         "a"},
        {"Ctrl+C", Qt::Key_C, ctrl, "\x03", {}, "\x03"},
        {"Ctrl+Space", Qt::Key_Space, ctrl, " ", {}, QByteArray(1, '\0')},
        {"Ctrl+2 is NUL", Qt::Key_2, ctrl, "2", {}, QByteArray(1, '\0')},
        {"Ctrl+/ is US", Qt::Key_Slash, ctrl, "/", {}, "\x1f"},
        {"Ctrl+. has none", Qt::Key_Period, ctrl, ".", {}, "."},
        {"up", Qt::Key_Up, none, {}, {}, "\x1b[A"},
        {"up, application cursor keys", Qt::Key_Up, none, {}, app, "\x1bOA"},
        {"Shift+Up", Qt::Key_Up, shift, {}, app, "\x1b[1;2A"},
        {"Ctrl+Alt+Left", Qt::Key_Left, ctrl | alt, {}, {}, "\x1b[1;7D"},
        {"Home, application cursor keys", Qt::Key_Home, none, {}, app, "\x1bOH"},
        {"End", Qt::Key_End, none, {}, {}, "\x1b[F"},
        {"Delete", Qt::Key_Delete, none, {}, {}, "\x1b[3~"},
        {"Ctrl+PgUp", Qt::Key_PageUp, ctrl, {}, {}, "\x1b[5;5~"},
        {"Shift+Ctrl+PgUp", Qt::Key_PageUp, shift | ctrl, {}, {}, "\x1b[5;6~"},
        {"Shift+Alt+PgDn", Qt::Key_PageDown, shift | alt, {}, {}, "\x1b[6;4~"},
        {"Shift+Ctrl+Insert", Qt::Key_Insert, shift | ctrl, {}, {}, "\x1b[2;6~"},
        {"KP_Begin", Qt::Key_Clear, Qt::KeypadModifier, {}, {}, "\x1b[E"},
        {"KP_Begin, application cursor keys", Qt::Key_Clear, Qt::KeypadModifier, {}, app, "\x1bOE"},
        {"Ctrl+KP_Begin", Qt::Key_Clear, ctrl | Qt::KeypadModifier, {}, {}, "\x1b[1;5E"},
        {"Menu", Qt::Key_Menu, none, {}, {}, "\x1b[29~"},
        {"Shift+Menu", Qt::Key_Menu, shift, {}, {}, "\x1b[29;2~"},
        {"F1", Qt::Key_F1, none, {}, {}, "\x1bOP"},
        {"Shift+F4", Qt::Key_F4, shift, {}, {}, "\x1b[1;2S"},
        {"F5", Qt::Key_F5, none, {}, {}, "\x1b[15~"},
        {"Ctrl+F12", Qt::Key_F12, ctrl, {}, {}, "\x1b[24;5~"},
        {"Enter", Qt::Key_Return, none, "\r", {}, "\r"},
        {"Enter in newline mode", Qt::Key_Return, none, "\r", newline, "\r\n"},
        {"Alt+Enter", Qt::Key_Enter, alt, "\r", {}, "\x1b\r"},
        {"Alt+Return", Qt::Key_Return, alt, "\r", {}, "\x1b\r"},
        {"Tab", Qt::Key_Tab, none, "\t", {}, "\t"},
        {"Shift+Tab", Qt::Key_Backtab, shift, {}, {}, "\x1b[Z"},
        {"Backspace", Qt::Key_Backspace, none, "\x08", {}, "\x7f"},
        {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, {}, {}, "\x08"},
        {"Escape", Qt::Key_Escape, none, "\x1b", {}, "\x1b"},
        {"a wide character", Qt::Key_unknown, none, QString::fromUtf16(u"\u6f22"), {}, "\xe6\xbc\xa2"},
        {"Ctrl alone sends nothing", Qt::Key_Control, ctrl, {}, {}, ""},
        {"Shift alone sends nothing", Qt::Key_Shift, shift, {}, {}, ""},
        {"Alt alone sends nothing", Qt::Key_Alt, alt, {}, {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexOf(TerminalInput::key(c.key, c.mods, c.text, c.modes)), hexOf(c.expected)) << c.name;
}

// Codes: buttons 0-2, release 3 (but in SGR), +4 Shift, +8 Meta, +16 Ctrl, +32 motion, wheel
// 64/65; cells count from 1 on the wire.
TEST(TerminalInput, MouseModesAndEncodings) {
    using Act = TerminalInput::MouseAct;
    const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // Column 2, row 3, counted from 0. SGR and urxvt write it as 3;4, X10 as the bytes 32 + 3 =
    // "#" and 32 + 4 = "$".
    const QPoint c23(2, 3);
    const struct {
        const char* name;
        // Two independent choices: 9, 1000, 1002 and 1003 say which events are reported, 1005,
        // 1006 and 1015 how they are written. With none of the latter, X10 bytes are expected.
        std::vector<int> modes;
        Act act;
        // For motion, -1 means no button is held, which gives 3 + 32 = 35. For the wheel, 0 is up
        // and 1 is down, so Shift with wheel up gives 64 + 4 = 68.
        int button;
        Qt::KeyboardModifiers mods;
        // X10 and urxvt add 32 to the code, SGR does not: Ctrl+right is 2 + 16 + 32 = 50, the
        // character "2". SGR tells a release by its final "m", so it can keep the button's number.
        QByteArray expected;
    } cases[] = {
        {"off: nothing", {}, Act::press, 0, none, ""},
        {"X10: press", {1000}, Act::press, 0, none, "\x1b[M #$"},
        {"X10: release", {1000}, Act::release, 0, none, "\x1b[M##$"},
        {"X10: Ctrl+right", {1000}, Act::press, 2, ctrl, "\x1b[M2#$"},
        {"press mode: no motion", {1000}, Act::motion, 0, none, ""},
        {"drag mode: motion with a button", {1002}, Act::motion, 0, none, "\x1b[M@#$"},
        {"drag mode: no motion without one", {1002}, Act::motion, -1, none, ""},
        {"any-event: motion without a button", {1003, 1006}, Act::motion, -1, none, "\x1b[<35;3;4M"},
        {"SGR press", {1000, 1006}, Act::press, 0, none, "\x1b[<0;3;4M"},
        {"SGR release keeps the button", {1000, 1006}, Act::release, 1, none, "\x1b[<1;3;4m"},
        {"SGR wheel up with Shift", {1000, 1006}, Act::wheel, 0, shift, "\x1b[<68;3;4M"},
        {"X10 wheel down", {1000}, Act::wheel, 1, none, "\x1b[Ma#$"},
        {"urxvt press adds 32", {1000, 1015}, Act::press, 0, none, "\x1b[32;3;4M"},
        {"urxvt release", {1000, 1015}, Act::release, 0, none, "\x1b[35;3;4M"},
        {"UTF-8 small cell is X10", {1000, 1005}, Act::press, 0, none, "\x1b[M #$"},
        {"X10 compatibility: press without modifiers", {9}, Act::press, 0, ctrl, "\x1b[M #$"},
        {"X10 compatibility: no release", {9}, Act::release, 0, none, ""},
    };
    for (const auto& c : cases) {
        TerminalModes modes = modesOf(c.modes);
        EXPECT_EQ(hexOf(TerminalInput::mouse(c.act, c.button, c23, c.mods, modes)), hexOf(c.expected))
            << c.name;
    }
    // Far cells: the UTF-8 encoding writes coordinates past 95 in two bytes; X10 stops at 255.
    TerminalModes utf8 = modesOf({1000, 1005}), x10 = modesOf({1000});
    // Column 299 is sent as 299 + 1 + 32 = 332, or U+014C, which is C5 8C in UTF-8. Row 0 becomes
    // 33, "!".
    EXPECT_EQ(hexOf(TerminalInput::mouse(Act::press, 0, {299, 0}, none, utf8)),
              hexOf(QByteArray("\x1b[M \xc5\x8c!")));
    // 332 does not fit in one byte, so the column is held at 255 and the report is still sent.
    EXPECT_EQ(hexOf(TerminalInput::mouse(Act::press, 0, {299, 0}, none, x10)),
              hexOf(QByteArray("\x1b[M \xff!")));
    // Resetting any mouse mode turns reports off; resetting an encoding returns to X10.
    TerminalModes m = modesOf({1002, 1006});
    m.setPrivate(1006, false);
    EXPECT_EQ(m.encoding, TerminalModes::Encoding::x10);
    // Tracking was switched on by 1002, yet resetting 1000 must end it too.
    m.setPrivate(1000, false);
    EXPECT_FALSE(m.tracksMouse());
}

TEST(TerminalInput, PastesAndTheWheelWithoutTracking) {
    TerminalModes bracketed = modesOf({2004});
    // CR LF becomes a single CR, and the pasted ESC becomes a space, so the end marker inside the
    // text stays plain text and only the last one closes the paste.
    EXPECT_EQ(TerminalInput::paste("a\r\nb\x1b[201~", bracketed), "\x1b[200~a\rb [201~\x1b[201~");
    EXPECT_EQ(TerminalInput::paste("a\nb", {}), "a\rb");
    EXPECT_EQ(TerminalInput::wheelKeys(2, {}), "\x1b[A\x1b[A");
    // Negative counts go down, and private mode 1 selects the application form of the arrows.
    EXPECT_EQ(TerminalInput::wheelKeys(-1, modesOf({1})), "\x1bOB");
    EXPECT_EQ(TerminalInput::focus(true, modesOf({1004})), "\x1b[I");
    EXPECT_EQ(TerminalInput::focus(false, {}), "");
}

// Precise deltas carry their rest; notches count whole, larger turns more lines at once.
TEST(TerminalInput, WheelSteps) {
    const struct {
        const char* name;
        // A row fills one of the two lists; each entry is one wheel event.
        std::vector<QPoint> pixels, angles;
        // Lines per event, positive for up. Four steps of 5 make 20, which passes 16 only at the
        // last one. An angle of 120 is one notch, and 840 / 120 = 7 notches already give 10 lines.
        std::vector<int> expected;
    } cases[] = {
        {"five points a step, sixteen a line", {{0, 5}, {0, 5}, {0, 5}, {0, 5}}, {}, {0, 0, 0, 1}},
        {"one notch down", {}, {{0, -120}}, {-1}},
        {"three notches at once", {}, {{0, 360}}, {3}},
        {"seven notches", {}, {{0, -840}}, {-10}},
        {"twelve notches: at least twenty", {}, {{0, 1440}}, {20}},
        {"eighths of a notch add up", {}, std::vector<QPoint>(8, QPoint(0, 15)), {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // One object serves the whole row because the rest is carried from event to event; a new
        // one per row keeps rests from leaking into the next case.
        WheelSteps steps;
        std::vector<int> got;
        for (QPoint p : c.pixels) got.push_back(steps.lines(p, {}, false, 16, 10));
        for (QPoint a : c.angles) got.push_back(steps.lines({}, a, false, 16, 10));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Pasted text of many megabytes converts in one pass: the main thread is not held for long.
TEST(TerminalInput, ALargePasteConvertsWhole) {
    QString line = QString::fromUtf16(u"text \u6f22 with a tab\tand a C1 \u009b control\r\n");
    // The division rounds down, so the text is a whole number of lines, just under 10 Mi UTF-16
    // units.
    QString text = line.repeated(10 * 1024 * 1024 / line.size());
    QByteArray converted = TerminalInput::pastedBytes(text);
    // The C1 control becomes a space between the two already there, hence three; the tab stays and
    // CR LF shrinks to CR.
    QByteArray one = QString::fromUtf16(u"text \u6f22 with a tab\tand a C1   control\r").toUtf8();
    ASSERT_EQ(converted.size(), one.size() * (text.size() / line.size()));
    // Checked as a plain truth value, so a failure does not print megabytes.
    EXPECT_TRUE(converted.startsWith(one) && converted.endsWith(one));
}

} // namespace
} // namespace tarlo
