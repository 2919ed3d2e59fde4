#pragma once
// The small file operations every way of writing a document shares.

#include "app/document/DocumentWriteChain.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarlo::document_write {

DocumentWriteOutcome outcomeOf(DocumentWriteOutcome::Kind kind, QString error = {});

struct SaveError {
    std::string reason;
};

// Throws the system error's description.
[[noreturn]] void failWith(int error);

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes);
void writeAt(int fd, std::string_view bytes, size_t offset);
// The file at path holds exactly expected.
bool holds(const std::string& path, const std::string& expected);
// The whole file behind fd; none when it cannot be read or passes the document limit.
std::optional<std::string> readAllOf(int fd);

} // namespace tarlo::document_write
