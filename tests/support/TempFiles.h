#pragma once
// Temporary folders and whole-file helpers for app tests; the folder goes when the test ends,
// even after a failed assertion.

#include "Waiting.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

namespace tarlo::testing {

struct TempFolder {
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tarlo::testing
