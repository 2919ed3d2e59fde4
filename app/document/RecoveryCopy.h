#pragma once
// Copies of text that did not reach its document, kept in the app-data folder "Recovered" (or,
// when that cannot be made, in a private folder of this user under the temporary folder). Only a
// folder of this user's that nobody else may write is used; one that another user made, or that
// others may write, is passed over for a fresh one. Each copy gets a name of its own: one never
// replaces another, even for two documents of the same file name kept in the same second. A copy
// remembers the document it was kept for, and whether the user has opened or dismissed it.

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// What a copy holds, which its name and every notice of it say.
enum class RecoveryKind {
    unsavedText,      // the user's text that did not reach the file
    replacedFileText, // the file's text that the user's lines replaced ("Keep Mine")
    comments,         // comments their sidecar could not take
};

// Keeps text in a new copy named after the time, what it holds and the file name of documentPath
// (shortened to fit the file system); its path, or none when no folder could take it (said on
// standard error).
std::optional<QString> keepRecoveryCopy(const std::string& documentPath, const std::string& text,
                                        RecoveryKind kind = RecoveryKind::unsavedText);
// What the copy at copyPath holds, as it was kept.
RecoveryKind recoveryCopyKind(const QString& copyPath);
// Replaces the text of a copy this process made (newer typing of the same held text).
bool updateRecoveryCopy(const QString& path, const std::string& text);
// The copies kept for the document at documentPath that are newer than its file, newest first.
std::vector<QString> newerRecoveryCopies(const std::string& documentPath);
// The copies kept for the document at documentPath that the user has neither opened nor
// dismissed and whose text the file does not hold as it is, whatever the file's time, newest
// first.
std::vector<QString> unseenRecoveryCopies(const std::string& documentPath);
// The user opened or dismissed the copy: it is not named again (remembered across runs).
void markRecoveryCopySeen(const QString& copyPath);
// Removes a copy made only while a write waited, once the file holds its text.
void removeRecoveryCopy(const QString& copyPath);

} // namespace tarlo
