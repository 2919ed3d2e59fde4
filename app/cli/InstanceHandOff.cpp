#include "app/cli/InstanceHandOff.h"

#include "app/cli/ControlChannel.h"
#include "app/cli/RenderCLI.h"
#include "engine/text/Json.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace tarlo {

std::vector<std::string> pathsToOpen(const std::vector<std::string>& args) {
    if (args.size() < 2) return {};
    // A tool word here means dispatch was skipped (a test run): it names no file.
    const auto& words = RenderCLI::toolWords();
    if (std::find(words.begin(), words.end(), args[1]) != words.end()) return {};
    std::vector<std::string> out;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.starts_with("file:")) {
            out.push_back(a);
            continue;
        }
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(a, ec);
        out.push_back(ec ? a : p.lexically_normal().string());
    }
    return out;
}

std::optional<size_t> missingPathToOpen(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        // Only a plain absence counts: a file we may not look at is still the app's to report.
        std::error_code ec;
        if (!args[i].starts_with("file:") &&
            std::filesystem::status(args[i], ec).type() == std::filesystem::file_type::not_found)
            return i;
    }
    return std::nullopt;
}

bool handOffToRunningInstance(const std::vector<std::string>& paths) {
    using namespace ControlChannel;
    std::optional<std::string> path = socketPath();
    if (!path) return false;
    Connection connection = connectTo(*path);
    if (connection.result != ConnectResult::connected) return false;
    std::string why;
    std::optional<std::string> reply =
        exchange(connection, writeJson(Json{{"cmd", "open"}, {"paths", paths}}), why);
    if (!reply) return false;
    try {
        Json r = readJson(*reply);
        if (r.value("ok", false)) return true;
        std::cerr << "tarlo: " << r.value("error", std::string("the running app refused the files")) << '\n';
    } catch (const JsonError&) {
        std::cerr << "tarlo: the running app answered something unreadable\n";
    }
    std::exit(1);
}

} // namespace tarlo
