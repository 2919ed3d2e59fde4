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

    // Connections served at once; more are closed as they arrive, so a flood cannot use up
    // the app's file descriptors.
    static constexpr int kMaxConnections = 64;

    // Listens at path. A socket file left there is removed only when connecting to it is
    // refused (its instance is gone); a live one keeps the name and start fails. Starts are
    // serialised by a lock file beside the socket, so two at once cannot both take the name.
    // Once started, a server that stops listening listens again.
    bool start(const std::string& path);
    const std::string& path() const { return path_; }
    bool isListening() const;
    int connectionCount() const { return connections_; }

    // Runs under the start lock between the probe and the listen; for tests.
    static void setStartPause(std::function<void()> pause);

  private:
    bool listen(const std::string& path);
    void accept();
    void serve(QLocalSocket* socket);
    void keepListening();

    Handler handler_;
    QLocalServer* server_ = nullptr;
    std::string path_;
    int connections_ = 0;
};

} // namespace tarlo
