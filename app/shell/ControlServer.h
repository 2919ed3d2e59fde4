#pragma once
// The app's control socket: a QLocalServer in the user's runtime folder that only this user can
// reach, answering one JSON line per connection on the main thread.

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace tarlo {

class ControlServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::string(const std::string& request)>;

    explicit ControlServer(Handler handler, QObject* parent = nullptr);

    // Listens at path. A socket file left there is removed only when connecting to it is
    // refused (its instance is gone); a live one keeps the name and start fails.
    bool start(const std::string& path);
    const std::string& path() const { return path_; }

private:
    void accept();
    void serve(QLocalSocket* socket);

    Handler handler_;
    QLocalServer* server_ = nullptr;
    std::string path_;
};

} // namespace tarlo
