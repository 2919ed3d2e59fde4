#pragma once
// The windowed run: hand the paths to a running instance, or become the instance (control
// server, quit routine, windows) and run the event loop.

#include <functional>
#include <string>
#include <vector>

namespace tarlo {

// The files and folders to open from the process arguments (args[0] is the executable).
std::vector<std::string> pathsToOpen(const std::vector<std::string>& args);

// Sends paths, made absolute, to a live instance; true when it took them.
bool handOffToRunningInstance(const std::vector<std::string>& paths);

// The quit routine's flusher: every document buffer's waiting writes; done runs after the last.
void flushDocumentWrites(std::function<void()> done);

// Runs the windowed app and returns its exit status.
int runWindowedApp(int argc, char** argv);

} // namespace tarlo
