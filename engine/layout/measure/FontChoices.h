#pragma once
// Saved font choices: what the system's font configuration picks for the measurer's and the
// drawing's families, kept in the user's cache folder so a short drawing process can skip reading
// that configuration (dozens of files, a few milliseconds of a process that lives for fifty). The
// saved form holds a small configuration of its own (the folders of those families and the
// rendering settings the system gives each of their faces) and what it was made from: the
// configuration files, font folders and environment. It serves only while all of those are
// unchanged and its fonts have every character of the text to draw; else the system's is read.

#include <fontconfig/fontconfig.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarlo {

enum class SavedFonts {
    used,       // the process reads its fonts through the saved choices
    notServed,  // the choices are current but lack a character of the text, or this system's
                // configuration cannot be saved (none is tried again until it changes)
    unavailable // none saved, or the system's configuration has changed since
};

// To be called before anything in the process reads fonts (the measurer, Qt's font database);
// once the measurer has read them, the choices are not used (notServed).
SavedFonts useSavedFonts(std::string_view text);

// Saves the current (system) configuration's choices for later processes, replacing older ones.
// Failures are ignored, as the saved choices are only a shortcut.
void saveFontChoices();

// The parts, for tests.
namespace fontchoices {
// The saved form of system's choices, saying there are none when a family is missing or the small
// configuration would differ from system in any font or setting it serves.
std::optional<std::string> describe(FcConfig* system);
// The small configuration of a saved form, when it is current and covers text; null otherwise.
// The caller owns the result.
FcConfig* configurationFor(const std::string& saved, std::string_view text, SavedFonts& outcome);
} // namespace fontchoices

} // namespace tarlo
