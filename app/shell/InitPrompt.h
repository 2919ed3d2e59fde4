#pragma once
// The fixed Markdown text that tells a coding agent how to add a Tarlo skill to a repository;
// "Copy Init Prompt" puts it on the clipboard.

#include <QString>

namespace tarlo {

QString initPrompt();

// Replaces whatever the clipboard held with the prompt, as plain text only.
void copyInitPrompt();

} // namespace tarlo
