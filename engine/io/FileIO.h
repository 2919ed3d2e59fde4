#pragma once
// File reading and writing shared by the tool and the app: whole-file reads with clear errors,
// a guarded reader for files that documents name, and atomic writes.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarlo {

// A file-system failure; the message names the path and the system's reason.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file as bytes.
std::string readFile(const std::string& path);
// The whole file as UTF-8 text; invalid UTF-8 is an error.
std::string readUtf8File(const std::string& path);
// Reads a file that a document names: regular files only (no FIFOs or devices) and at most
// maxBytes, so a hostile reference cannot block or exhaust memory.
std::string readRegularFile(const std::string& path, size_t maxBytes);

// Writes through a temporary file in the same folder, then renames it over the target,
// keeping an existing file's mode. A symbolic link at the target is replaced, not followed,
// unless followLink is set (documents, whose link the user made on purpose).
void writeFileAtomically(const std::string& path, std::string_view bytes, bool followLink = false);

// Creates a folder and its missing parents; an existing folder is fine.
void createDirectories(const std::string& path);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

} // namespace tarlo
