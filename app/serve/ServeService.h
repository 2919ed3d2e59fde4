#pragma once
// `tarlo serve`: the publishing service a team runs itself. Everything another process would need
// (accounts, sessions, tokens, books, pages) lives in the database, so several processes can
// serve one team behind a load balancer.

#include "app/serve/ServeDatabase.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace tarlo::serve {

struct ServeOptions {
    DatabaseLocation database{};
    std::string host = "127.0.0.1";
    int port = 8417; // 0: any free port
    // The address people and the app reach the service at, without a trailing "/"; empty: the
    // listening address.
    std::string publicURL{};
    // GitHub sign-in, when both are given; otherwise local accounts.
    std::string githubClientID{}, githubClientSecret{};
    size_t maxPublishBytes = size_t(64) << 20;
};

// A user made by the operator: the one-time code with which they choose their password.
std::string addUser(Database& database, const std::string& name);
// A new publish token for an existing user.
std::string issueToken(Database& database, const std::string& name);

class Service {
  public:
    explicit Service(ServeOptions options);
    ~Service();

    // Listens and serves until stop() or SIGTERM/SIGINT; in-flight requests finish first. Writes
    // "listening on <url>" to log once the port is open, then one line per request. Returns
    // false when the port could not be opened.
    bool run(std::ostream& log);
    void stop();
    // The port listened on once run has opened it, else 0.
    int port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarlo::serve
