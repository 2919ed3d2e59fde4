#pragma once
// The service's storage: SQLite in a data folder, or PostgreSQL, behind one small interface. Every
// statement is written with "?" placeholders and its values passed apart from it; nothing from
// outside is ever spliced into SQL.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarlo::serve {

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

struct DatabaseError : std::runtime_error {
    // A transaction lost a race (busy, serialization failure, unique violation): worth one more try.
    bool retryable = false;
    DatabaseError(const std::string& message, bool retry = false)
        : std::runtime_error(message), retryable(retry) {}
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
    // Rows changed.
    virtual int64_t execute(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
    // A transaction that will write: taken at once, so two writers queue rather than deadlock.
    virtual void beginWrite() = 0;
    // A transaction that only reads, seeing one state of the database throughout.
    virtual void beginRead() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool isPostgres() const = 0;
    // False once the connection is known broken; it is then not reused.
    virtual bool healthy() const { return true; }
};

// Where the data lives: a folder for SQLite, or a postgresql:// connection string.
struct DatabaseLocation {
    std::string dataDir{};
    std::string postgresURL{};
};

// A pool of connections to one database; connections are made as threads need them.
class Database {
  public:
    explicit Database(DatabaseLocation location);
    ~Database();

    class Lease {
      public:
        Lease(Database& owner, std::unique_ptr<Connection> connection);
        Lease(Lease&&) = default;
        ~Lease();
        Connection* operator->() { return connection_.get(); }
        Connection& operator*() { return *connection_; }

      private:
        Database* owner_;
        std::unique_ptr<Connection> connection_;
    };
    Lease acquire();

    // Runs fn inside a write transaction, committing when it returns and rolling back when it
    // throws; a transaction that lost a race is tried again a few times.
    void write(const std::function<void(Connection&)>& fn);

    bool isPostgres() const { return !location_.postgresURL.empty(); }
    // Brings the schema up to date; safe when several processes start at once.
    void migrate();

  private:
    std::unique_ptr<Connection> open();
    DatabaseLocation location_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace tarlo::serve
