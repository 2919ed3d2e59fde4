#include "app/shell/ControlServer.h"

#include "app/cli/ControlChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

// The kernel's word on who is at the other end; the folder's modes alone could be widened.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           peer.uid == ::getuid();
}

std::mutex pauseMutex;
std::function<void()> startPause;

constexpr int kListenCheckMs = 1000;
constexpr auto kLockWait = std::chrono::seconds(5);

// Holds the start lock for its lifetime. A lock that stays taken past the wait (a start hung
// in the middle) is not waited for longer: starting matters more than the rare race.
class StartLock {
  public:
    explicit StartLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ < 0) return;
        auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~StartLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

  private:
    int fd_;
};

} // namespace

void ControlServer::setStartPause(std::function<void()> pause) {
    std::lock_guard lock(pauseMutex);
    startPause = std::move(pause);
}

ControlServer::ControlServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

bool ControlServer::start(const std::string& path) {
    if (!listen(path)) return false;
    auto* check = new QTimer(this);
    connect(check, &QTimer::timeout, this, &ControlServer::keepListening);
    check->start(kListenCheckMs);
    return true;
}

bool ControlServer::isListening() const {
    return server_ && server_->isListening();
}

// Probe, clean up and listen under the lock: Qt binds elsewhere and renames over the name, so an
// unserialised second start would replace the first one's socket.
bool ControlServer::listen(const std::string& path) {
    using namespace ControlChannel;
    StartLock lock(startLockPath(path));
    ConnectResult probe = connectTo(path).result;
    if (probe == ConnectResult::refused) {
        ::unlink(path.c_str());
    } else if (probe != ConnectResult::absent) {
        return false;
    }
    {
        std::function<void()> pause;
        {
            std::lock_guard guard(pauseMutex);
            pause = startPause;
        }
        if (pause) pause();
    }
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(path))) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    ::chmod(path.c_str(), 0600);
    path_ = path;
    connect(server_, &QLocalServer::newConnection, this, &ControlServer::accept);
    return true;
}

// Qt closes a server whose accept fails (out of descriptors, for one) and removes its socket;
// without this the app would go on unreachable and the next start would open a second one.
void ControlServer::keepListening() {
    if (isListening()) return;
    listen(path_);
}

void ControlServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_ >= kMaxConnections || !peerIsThisUser(socket)) {
            socket->abort();
            delete socket;
            continue;
        }
        // A request is parked with its buffer only while its connection is open; the socket is
        // ours, so it outlives a server replaced by keepListening().
        socket->setParent(this);
        ++connections_;
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // One request per connection, within the time limit; a silent peer cannot hold the app.
        QTimer::singleShot(ControlChannel::kTimeoutMs, socket, [socket] { socket->abort(); });
        // A client writes its request as it connects: it is read now, not a turn of the event loop
        // later, so a busy window answers after one of its steps rather than several.
        socket->waitForReadyRead(0);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        if (socket->bytesAvailable() > 0) serve(socket);
    }
}

void ControlServer::serve(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    qsizetype end = buffer.indexOf('\n');
    std::string reply;
    if (end < 0 && buffer.size() <= static_cast<qsizetype>(ControlChannel::kMaxRequestBytes)) {
        socket->setProperty("buffer", buffer);
        return;
    }
    if (end < 0 || end > static_cast<qsizetype>(ControlChannel::kMaxRequestBytes))
        reply = R"({"ok":false,"error":"request too large"})";
    else
        reply = handler_(buffer.left(end).toStdString());
    socket->setProperty("answered", true);
    socket->setProperty("buffer", QByteArray());
    socket->write(QByteArray::fromStdString(reply + "\n"));
    socket->flush(); // as much as the socket takes now; the rest as it drains
    socket->disconnectFromServer();
}

} // namespace tarlo
