#pragma once
// The drawing program's commands (`tarlo render`, `tarlo gallery`) run in this process, with what
// they print kept, and a folder of their own for what they write.

#include "app/shell/FullTool.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tarlo::testing {

struct DrawingRun {
    int status = -1;
    std::string out, err;
};

// Runs `tarlo args...`.
inline DrawingRun runDrawing(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    std::vector<std::string> all{"tarlo"};
    all.insert(all.end(), args.begin(), args.end());
    std::optional<int> status = RenderCLI::runIfRequested(all, out, err);
    return {status.value_or(-1), out.str(), err.str()};
}

// A fresh folder under the temporary folder, removed with everything in it at the end.
struct DrawingFolder {
    std::filesystem::path path;
    explicit DrawingFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~DrawingFolder() { std::filesystem::remove_all(path); }
};

} // namespace tarlo::testing
