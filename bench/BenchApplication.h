#pragma once
// The application the app benchmarks run in.

#include <QApplication>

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

} // namespace tarlo::bench
