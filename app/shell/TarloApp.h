#pragma once
// The windowed run: hand the paths to a running instance, or become the instance (control
// server, quit routine, windows) and run the event loop.

#include <functional>

namespace tarlo {

// The quit routine's flusher: every document buffer's waiting writes; done runs after the last.
void flushDocumentWrites(std::function<void()> done);

// Runs the windowed app and returns its exit status.
int runWindowedApp(int argc, char** argv);

} // namespace tarlo
