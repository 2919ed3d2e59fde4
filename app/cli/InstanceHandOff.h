#pragma once
// A windowed start's first step: hand the paths to an instance that is already running. It needs
// no Qt, so the tool stage of `tarlo` can do it before the app's libraries are loaded.

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// The files and folders to open from the process arguments (args[0] is the executable).
std::vector<std::string> pathsToOpen(const std::vector<std::string>& args);

// The index in args of the first path to open that names nothing on disk (file: URLs are the
// app's to judge); none when every one exists.
std::optional<size_t> missingPathToOpen(const std::vector<std::string>& args);

// Sends paths, made absolute, to a live instance; true when it took them. A refusal is printed
// on standard error and ends the process with status 1.
bool handOffToRunningInstance(const std::vector<std::string>& paths);

} // namespace tarlo
