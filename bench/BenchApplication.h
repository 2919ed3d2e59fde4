#pragma once
// The application the app benchmarks run in.

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>

namespace tarlo::bench {

// A QApplication on the offscreen platform unless one is chosen, made once per program.
inline void ensureApplication(const char* programName) {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
}

// Turns the event loop until ready() holds or ms have passed; whether it held.
inline bool waitUntil(const std::function<bool()>& ready, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace tarlo::bench
