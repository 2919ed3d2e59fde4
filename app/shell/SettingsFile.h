#pragma once
// The app's settings file is read whole at start-up: one that is huge, unreadable or not a
// regular file (a FIFO would block the read) is moved aside before anything reads it.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tarlo {

// Settings files larger than this are not read.
inline constexpr int64_t kMaxSettingsBytes = int64_t{4} << 20;

// The user's settings files: the app's and the organisation's, under the config folder.
std::vector<std::string> settingsFilePaths();
// Moves each unusable file to "<path>.unreadable" (replacing an older one) and says so on err;
// the app then starts with default settings. Returns the files moved.
std::vector<std::string> setAsideUnusableSettings(std::ostream& err);

} // namespace tarlo
