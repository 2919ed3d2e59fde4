#pragma once
// The file a save swapped out of a document's place, kept open for a while: a program that looked
// the document up just before the swap but opened it only after the lease went appends to that
// file, and its lines must still reach the document.

#include <string>

namespace tarlo::document_write {

// Keeps fd (taken over) on the file swapped out of target's place, which held size bytes; the
// document then held swappedIn. Replaces what path kept before.
void keepSwappedOut(const std::string& path, const std::string& target, int fd, size_t size,
                    std::string swappedIn);
// Moves what landed in path's kept file since into the document, where the swap left off, and
// lets the file go once it has been kept long enough. Whether a file is still kept.
bool carrySwappedOut(const std::string& path);
// Whether path keeps a swapped-out file.
bool keepsSwappedOut(const std::string& path);
// How long a swapped-out file is watched after the last line landed in it, in milliseconds; tests
// lengthen it.
inline constexpr int defaultSwappedOutKeepMs = 3000;
void setSwappedOutKeepMs(int ms);

} // namespace tarlo::document_write
