#include "app/shell/ControlServer.h"

#include "app/cli/ControlChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

// The kernel's word on who is at the other end; the folder's modes alone could be widened.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

ControlServer::ControlServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

bool ControlServer::start(const std::string& path) {
    using namespace ControlChannel;
    ConnectResult probe = connectTo(path).result;
    if (probe == ConnectResult::refused) {
        ::unlink(path.c_str());
    } else if (probe != ConnectResult::absent) {
        return false;
    }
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

void ControlServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        // One request per connection, within the time limit; a silent peer cannot hold the app.
        QTimer::singleShot(ControlChannel::kTimeoutMs, socket, [socket] { socket->abort(); });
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
    socket->disconnectFromServer();
}

} // namespace tarlo
