#pragma once
// Running another of tarlo's programs, the one installed beside the running executable. Needs
// nothing but the C library, so the static launcher links it too.

#include <string_view>

namespace tarlo {

// Replaces this process with the program called name beside it, with the same arguments; returns
// only when that fails, after saying why on standard error, with the failure status 1.
int runProgramBeside(std::string_view name, char** argv);

} // namespace tarlo
