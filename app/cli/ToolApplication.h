#pragma once
// The Qt application object of commands that talk to the network, the secret store or the
// settings: no display needed, the app's settings file, and Qt's notes kept off the output.

namespace tarlo::RenderCLI {

void ensureCoreApplication();

} // namespace tarlo::RenderCLI
