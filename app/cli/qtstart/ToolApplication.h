#pragma once
// Starting Qt for a tool word: a Qt application object without a display (the app's settings
// file, Qt's notes kept off the output), and help texts that name the build's service.

#include <string>
#include <string_view>

namespace tarlo::RenderCLI {

void ensureCoreApplication();
// Keeps Qt's start-up notes (a missing runtime folder and the like) off the tool's output:
// only fatal messages, or every message with TARLO_QT_LOG=1, reach standard error.
void quietQtMessages();

// A help text with every placeholder replaced by value.
std::string withPlaceholder(std::string_view text, std::string_view placeholder, const std::string& value);

} // namespace tarlo::RenderCLI
