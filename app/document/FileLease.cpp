#include "app/document/FileLease.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>

#include <fcntl.h>

namespace tarlo {

namespace {

// A lease's break is signalled to its holder; the holder asks instead, so the signal must not
// end the process. A handler that does nothing, not an ignored signal: programs the app starts
// get the default back.
void quietLeaseSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction now {};
        if (::sigaction(SIGIO, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction quiet {};
            quiet.sa_handler = [](int) {};
            quiet.sa_flags = SA_RESTART;
            ::sigemptyset(&quiet.sa_mask);
            ::sigaction(SIGIO, &quiet, nullptr);
        }
    });
}

} // namespace

FileLease FileLease::take(int fd) {
    quietLeaseSignal();
    FileLease lease;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        lease.fd_ = fd;
        // Its break is asked for, not signalled (the handler covers the moment before).
        ::fcntl(fd, F_SETOWN, 0);
    } else {
        lease.busy_ = errno == EAGAIN || errno == EBUSY;
    }
    return lease;
}

FileLease::~FileLease() {
    release();
}

void FileLease::release() {
    if (fd_ >= 0) ::fcntl(std::exchange(fd_, -1), F_SETLEASE, F_UNLCK);
}

FileLease::FileLease(FileLease&& o) noexcept : fd_(std::exchange(o.fd_, -1)), busy_(o.busy_) {}

bool FileLease::broken() const {
    // A pending break reads as the lease it must become: a reader's asks for a read lease.
    const int now = held() ? ::fcntl(fd_, F_GETLEASE) : F_WRLCK;
    return now != F_WRLCK && now != F_RDLCK;
}

} // namespace tarlo
