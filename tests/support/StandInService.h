#pragma once
// A scripted stand-in for the publishing service on 127.0.0.1 (a free port), serving from its
// own thread so that a test may block (on a child process, say) while it answers.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace tarlo::testing {

class StandInService {
  public:
    struct Request {
        QByteArray method, target;            // target: path and query as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body{};
        QList<QPair<QByteArray, QByteArray>> headers{};
        int delayMs = 0; // wait before answering
        int dripMs = 0;  // > 0: send a never-ending body, one byte per interval
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit StandInService(Handler handler = {});
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Replaces the script; requests already answered stay recorded.
    void setHandler(Handler handler);
    // "http://127.0.0.1:<port><path>".
    QUrl url(const QString& path = "/api/publish") const;
    QString origin() const;
    // Every request received so far, in order.
    std::vector<Request> requests() const;
    // Requests whose client hung up before their answer was sent.
    int hangUps() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarlo::testing
