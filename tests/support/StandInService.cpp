/*
 * Runs a small HTTP server on a thread of its own and answers requests from a replaceable script.
 * A connection passes from accept() to read(), which waits for a whole request, records it and
 * runs the script, and then through a timer to answer(). The test's thread shares the script, the
 * records and the hang-up count with it under one mutex.
 */
#include "StandInService.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace tarlo::testing {

// The mutex guards handler, requests and hangUps. The port needs no lock: it is set before the
// constructor returns and then only read. Progress of a connection is kept on its socket, as the
// properties "answered" and "sent".
struct StandInService::Impl {
    QThread thread;
    QObject* anchor = nullptr; // lives in thread; owns the server and its sockets
    QTcpServer* server = nullptr;
    quint16 port = 0;
    mutable std::mutex mutex;
    Handler handler;
    std::vector<Request> requests;
    int hangUps = 0;

    void accept() {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                // Counts a client that leaves after its request was read but before the reply
                // begins, for example during delayMs. Leaving during a drip does not count.
                if (socket->property("answered").toBool() && !socket->property("sent").toBool()) {
                    std::lock_guard lock(mutex);
                    ++hangUps;
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket) {
        if (socket->property("answered").toBool()) return;
        // Peeking leaves the bytes in the socket, so a request arriving in pieces is parsed again
        // from its start at the next readyRead.
        QByteArray seen = socket->peek(socket->bytesAvailable());
        qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        QList<QByteArray> lines = seen.left(end).split('\n');
        QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            QByteArray name = lines[i].left(colon).trimmed().toLower();
            request.headers[name] = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") length = request.headers[name].toLongLong();
        }
        // The 4 is the blank line's length: with end = 100 and a body of 20, nothing is consumed
        // before 124 bytes are there.
        if (seen.size() < end + 4 + length) return;
        socket->read(end + 4);
        request.body = socket->read(length);
        socket->setProperty("answered", true);
        // The script is copied under the lock but run outside it, so it may itself call requests()
        // or setHandler() without a deadlock.
        Handler script;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            script = handler;
        }
        Reply reply = script ? script(request) : Reply{404};
        // With the socket as context, the timer is dropped if the socket is deleted first.
        QTimer::singleShot(reply.delayMs, socket, [socket, reply] { answer(socket, reply); });
    }

    static void answer(QTcpSocket* socket, const Reply& reply) {
        // Set before writing, so that the disconnect that follows the reply is not taken for a
        // hang-up.
        socket->setProperty("sent", true);
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nConnection: close\r\n";
        for (const auto& header : reply.headers) head += header.first + ": " + header.second + "\r\n";
        if (reply.dripMs > 0) {
            // The promised length keeps the client waiting while single spaces arrive; the reply's
            // body is not used.
            socket->write(head + "Content-Type: application/json\r\nContent-Length: 1000000\r\n\r\n");
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(reply.dripMs);
            return;
        }
        socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" +
                      reply.body);
        socket->disconnectFromHost();
    }
};

StandInService::StandInService(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->anchor = new QObject;
    impl_->anchor->moveToThread(&impl_->thread);
    impl_->thread.start();
    Impl* impl = impl_.get();
    // Blocks until the server listens, so the port is known on return. The server is created in
    // the thread because a child must live in its parent's thread.
    QMetaObject::invokeMethod(
        impl->anchor,
        [impl] {
            impl->server = new QTcpServer(impl->anchor);
            impl->server->listen(QHostAddress::LocalHost, 0);
            impl->port = impl->server->serverPort();
            QObject::connect(impl->server, &QTcpServer::newConnection, impl->anchor,
                             [impl] { impl->accept(); });
        },
        Qt::BlockingQueuedConnection);
}

StandInService::~StandInService() {
    Impl* impl = impl_.get();
    // The anchor is deleted in its own thread while the event loop still runs; only then may the
    // thread quit, and it must end before Impl is destroyed.
    QMetaObject::invokeMethod(
        impl->anchor, [impl] { delete impl->anchor; }, Qt::BlockingQueuedConnection);
    impl->thread.quit();
    impl->thread.wait();
}

// Applies from the next request read; a delayed reply already chosen stays as it was.
void StandInService::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

QString StandInService::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(impl_->port);
}

QUrl StandInService::url(const QString& path) const {
    return QUrl(origin() + path);
}

std::vector<StandInService::Request> StandInService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

int StandInService::hangUps() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->hangUps;
}

} // namespace tarlo::testing
