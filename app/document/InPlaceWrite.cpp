#include "app/document/InPlaceWrite.h"

#include "app/document/FileSettling.h"
#include "app/document/WriteIO.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo::document_write {

namespace {

// Appends bytes to the file in one write and says at which offset they landed.
off_t appendAt(const std::string& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) failWith(errno);
    ssize_t n;
    do n = ::write(fd.get(), bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(bytes.size())) failWith(n < 0 ? errno : ENOSPC);
    // An append leaves the position right after what it wrote.
    const off_t after = ::lseek(fd.get(), 0, SEEK_CUR);
    if (after < 0) failWith(errno);
    return after - off_t(bytes.size());
}

} // namespace

std::optional<DocumentWriteOutcome> writeInPlace(const std::string& target, const DocumentWrite& write,
                                                 const DocumentWriteBeforeReplace& hook) {
    // Lines appended meanwhile only add to both sides: the text stays shorter than the file.
    if (write.text.size() < write.expected.size()) return std::nullopt;
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) failWith(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) failWith(errno);
    if (!S_ISREG(st.st_mode)) return outcomeOf(DocumentWriteOutcome::conflict);
    // Lines an appender added since the text was read stay at the end, after the new text, as if
    // they had come just after this write; any other change is a conflict.
    std::string current(size_t(st.st_size), '\0');
    if (::pread(fd.get(), current.data(), current.size(), 0) != ssize_t(current.size()) ||
        current.size() < write.expected.size() ||
        current.compare(0, write.expected.size(), write.expected) != 0)
        return outcomeOf(DocumentWriteOutcome::conflict);
    std::string text = write.text + current.substr(write.expected.size());
    if (hook) hook(write);
    for (;;) {
        if (::fstat(fd.get(), &st) != 0) failWith(errno);
        if (size_t(st.st_size) == current.size()) break;
        std::string now(size_t(st.st_size), '\0');
        if (now.size() < current.size() ||
            ::pread(fd.get(), now.data(), now.size(), 0) != ssize_t(now.size()) ||
            now.compare(0, current.size(), current) != 0)
            return outcomeOf(DocumentWriteOutcome::conflict);
        text += now.substr(current.size());
        current = std::move(now);
    }
    size_t same = 0;
    const size_t shorter = std::min(current.size(), text.size());
    while (same < shorter && current[same] == text[same]) ++same;
    const size_t end = current.size();
    if (text.size() > end) {
        // Bytes past the end would race the holder's next append for the same offsets: they go
        // in by an append of their own, which the system orders with the holder's, and lines that
        // landed first are moved after them. Every other byte lies inside the file.
        const std::string tail = text.substr(end);
        const off_t at = appendAt(target, tail);
        if (size_t(at) > end) {
            std::string first(size_t(at) - end, '\0');
            if (::pread(fd.get(), first.data(), first.size(), off_t(end)) != ssize_t(first.size()))
                failWith(EIO);
            writeAt(fd.get(), tail + first, end);
        }
        writeAt(fd.get(), std::string_view(text).substr(same, end - std::min(same, end)), same);
    } else {
        writeAt(fd.get(), std::string_view(text).substr(same), same);
    }
    if (::fsync(fd.get()) != 0) failWith(errno);
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0) failWith(errno);
    rememberOwnWrite(write.path, written);
    return outcomeOf(DocumentWriteOutcome::wrote);
}

} // namespace tarlo::document_write
