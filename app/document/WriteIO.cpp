/*
 * Moves whole byte ranges through file descriptors, retrying calls broken by a signal and going on
 * after short counts. Failed writes throw SaveError, while failed reads come back as an empty
 * optional or false.
 */
#include "app/document/WriteIO.h"

#include "engine/io/FileIO.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tarlo::document_write {

DocumentWriteOutcome outcomeOf(DocumentWriteOutcome::Kind kind, QString error) {
    DocumentWriteOutcome outcome;
    outcome.kind = kind;
    outcome.error = std::move(error);
    return outcome;
}

[[noreturn]] void failWith(int error) {
    throw SaveError{std::strerror(error)};
}

// Writes at the descriptor's own position and advances it, unlike writeAt. When it throws, the
// bytes before the failure are already written.
void writeAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
        }
        done += static_cast<size_t>(n);
    }
}

bool holds(const std::string& path, const std::string& expected) {
    try {
        return readRegularFile(path, kMaxDocumentBytes) == expected;
    } catch (const FileError&) {
        // An unreadable file and one with other content give the same answer.
        return false;
    }
}

std::optional<std::string> readAllOf(int fd) {
    std::string bytes;
    char chunk[65536];
    // pread takes its own offset, so the descriptor's position stays where it was.
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(chunk, size_t(n));
        at += n;
        // Checked after each chunk, so memory passes the limit by at most one chunk; a file of
        // exactly the limit is still returned.
        if (bytes.size() > kMaxDocumentBytes) return std::nullopt;
    }
}

void writeAt(int fd, std::string_view bytes, size_t offset) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failWith(errno);
        done += size_t(n);
    }
}

} // namespace tarlo::document_write
