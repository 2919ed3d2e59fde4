/*
 * Runs the server's SQL on SQLite or PostgreSQL behind one Connection interface: callers write "?"
 * placeholders and get each value back as optional text. Database keeps a pool, where acquire
 * lends an idle connection or opens a new one, and the end of the Lease rolls back what is still
 * open and gives the connection back. write runs a callback in a transaction and repeats it after
 * retryable errors; migrate builds the schema through write and has to run before anything uses
 * the tables. The idle list is shared between threads under mutex_, while a connection has no lock
 * of its own and belongs to one lease at a time.
 */
#include "app/serve/ServeDatabase.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tarlo::serve {

namespace {

// The schema, one step per version; each step runs once, in one transaction, on both databases
// (only portable types: TEXT and BIGINT).
const std::vector<std::vector<std::string_view>> kMigrations = {
    {
        "CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, password_hash TEXT, "
        "setup_hash TEXT, github_id TEXT UNIQUE, avatar TEXT, created_at BIGINT NOT NULL)",
        // Publish tokens and browser sessions, by the SHA-256 of their text.
        "CREATE TABLE tokens (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE "
        "CASCADE, kind TEXT NOT NULL, csrf TEXT, created_at BIGINT NOT NULL, expires_at BIGINT)",
        "CREATE INDEX tokens_user ON tokens(user_id)",
        // One-time sign-in codes, redeemed once with the app's verifier.
        "CREATE TABLE auth_codes (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON "
        "DELETE CASCADE, challenge TEXT NOT NULL, redirect_uri TEXT NOT NULL, expires_at BIGINT NOT NULL)",
        // A GitHub sign-in under way: the app's request, kept until GitHub returns.
        "CREATE TABLE oauth_states (hash TEXT PRIMARY KEY, request TEXT NOT NULL, expires_at BIGINT NOT "
        "NULL)",
        "CREATE TABLE sign_in_failures (subject TEXT NOT NULL, at BIGINT NOT NULL)",
        "CREATE INDEX sign_in_failures_subject ON sign_in_failures(subject, at)",
        "CREATE TABLE books (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE "
        "CASCADE, slug TEXT NOT NULL, title TEXT NOT NULL, visibility TEXT NOT NULL, share_code TEXT, "
        "theme_config TEXT, repo TEXT, revision BIGINT NOT NULL, created_at BIGINT NOT NULL, updated_at "
        "BIGINT NOT NULL, UNIQUE (owner_id, slug))",
        // Each document's drawn page and the SHA-256 of its text, by which processes cache it.
        "CREATE TABLE book_files (book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE, ord BIGINT "
        "NOT NULL, slug TEXT NOT NULL, rel_path TEXT NOT NULL, title TEXT NOT NULL, kind TEXT NOT NULL, "
        "source TEXT NOT NULL, html TEXT NOT NULL, page_hash TEXT NOT NULL, PRIMARY KEY (book_id, slug))",
    },
};

// Opened without SQLite's own mutex, so two threads must not use one connection at once; the lease
// gives each holder its own.
class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and has to be
            // closed. The message is copied first because closing frees it.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseError("cannot open " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 30000);
        execute("PRAGMA journal_mode=WAL", {});
        // With the write-ahead log, FULL syncs the log at each commit, so a committed transaction
        // survives a power cut.
        execute("PRAGMA synchronous=FULL", {});
        // SQLite keeps this setting per connection. Without it the schema's ON DELETE CASCADE
        // clauses would do nothing.
        execute("PRAGMA foreign_keys=ON", {});
    }
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params) override {
        std::vector<SqlRow> rows;
        run(sql, params, &rows);
        return rows;
    }
    int64_t execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        run(sql, params, nullptr);
        // The count is meaningful only after INSERT, UPDATE or DELETE; other statements leave the
        // number of the last such change in place.
        return sqlite3_changes64(db_);
    }
    // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A plain
    // BEGIN would ask for it at the first write, and after a read that can fail at once if another
    // writer got in between.
    void beginWrite() override { execute("BEGIN IMMEDIATE", {}); }
    void beginRead() override { execute("BEGIN", {}); }
    void commit() override { execute("COMMIT", {}); }
    void rollback() override {
        // SQLite ends the transaction itself after some errors, and a ROLLBACK without one is an
        // error. Going through sqlite3_exec keeps this from throwing, which the Lease destructor
        // relies on.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool isPostgres() const override { return false; }

  private:
    void fail(int code) {
        // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xff is 5, SQLITE_BUSY. Busy and locked errors are marked retryable, which makes
        // Database::write try again.
        bool busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
        throw DatabaseError(std::string("sqlite: ") + sqlite3_errmsg(db_), busy);
    }
    // Runs a single statement; SQL after the first one would be ignored. Rows are collected only
    // when rows is given, but the statement is stepped to its end either way.
    void run(std::string_view sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
        if (code != SQLITE_OK) fail(code);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, &sqlite3_finalize);
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers its parameters from 1.
            int at = static_cast<int>(i + 1);
            if (auto* number = std::get_if<int64_t>(&params[i]))
                sqlite3_bind_int64(statement, at, *number);
            else if (auto* text = std::get_if<std::string>(&params[i]))
                sqlite3_bind_text64(statement, at, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
                sqlite3_bind_null(statement, at);
        }
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!rows) continue;
            SqlRow row;
            int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
                // The text is fetched before its length, because the fetch may convert the value.
                // Numbers arrive as text too: 42 becomes "42", just as PostgreSQL sends it.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c))));
            }
            rows->push_back(std::move(row));
        }
        // Lock conflicts and broken constraints show up while stepping, so the code that ended the
        // loop has to be checked.
        if (code != SQLITE_DONE) fail(code);
    }
    sqlite3* db_ = nullptr;
};

// "?" placeholders become "$1", "$2"... outside quoted text.
std::string postgresPlaceholders(std::string_view sql) {
    std::string out;
    int n = 0;
    // Holds the quote character that is open, or 0 outside quotes. "a = ? AND b = '?'" becomes "a
    // = $1 AND b = '?'". A doubled quote inside text closes and reopens it, so the state stays
    // right.
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$' + std::to_string(++n);
            continue;
        }
        out += c;
    }
    return out;
}

class PostgresConnection final : public Connection {
  public:
    explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
            // libpq returns a connection object even when connecting fails, and it must be freed;
            // the message is copied before that.
            PQfinish(conn_);
            conn_ = nullptr;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            throw DatabaseError("cannot connect to PostgreSQL: " + message);
        }
        // Notices (e.g. "relation already exists, skipping") are not ours to print.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params) override {
        PGresult* result = run(sql, params);
        std::vector<SqlRow> rows;
        int count = PQntuples(result), columns = PQnfields(result);
        rows.reserve(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c))
                    row.emplace_back();
                else
                    row.emplace_back(std::string(PQgetvalue(result, r, c),
                                                 static_cast<size_t>(PQgetlength(result, r, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }
    int64_t execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        PGresult* result = run(sql, params);
        const char* changed = PQcmdTuples(result);
        // Statements that report no row count, such as BEGIN, give an empty string here and count
        // as 0.
        int64_t n = changed && *changed ? std::stoll(changed) : 0;
        PQclear(result);
        return n;
    }
    void beginWrite() override { execute("BEGIN", {}); }
    // At PostgreSQL's default level each statement sees its own snapshot. REPEATABLE READ gives
    // all queries of the transaction the same one, as a SQLite read transaction does.
    void beginRead() override { execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}); }
    void commit() override { execute("COMMIT", {}); }
    void rollback() override {
        // Anything but idle is rolled back, including a transaction that failed. The result is
        // discarded without a check, so this does not throw even when the connection is lost.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
    }
    bool isPostgres() const override { return true; }
    bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

  private:
    // The caller owns the returned result and must clear it. On failure it is cleared here and a
    // DatabaseError is thrown.
    PGresult* run(std::string_view sql, const std::vector<SqlValue>& params) {
        std::string text = postgresPlaceholders(sql);
        // Sized once and never grown: pointers refers into these strings, and moving them would
        // leave it dangling.
        std::vector<std::string> values(params.size());
        std::vector<const char*> pointers(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            if (auto* number = std::get_if<int64_t>(&params[i])) {
                values[i] = std::to_string(*number);
                pointers[i] = values[i].c_str();
            } else if (auto* string = std::get_if<std::string>(&params[i])) {
                pointers[i] = string->c_str();
            } else {
                pointers[i] = nullptr;
            }
        }
        // No parameter types are given, so the server infers them from the statement; the final 0
        // asks for results as text.
        PGresult* result = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr,
                                        pointers.data(), nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        std::string code = state ? state : "";
        std::string message = PQresultErrorMessage(result);
        PQclear(result);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        // Serialization failure, deadlock and unique violation. The last is included because two
        // writers can insert the same key together; on the next try the callback can see the
        // other's row. A lasting duplicate still reaches the caller once the tries run out.
        bool retry = code == "40001" || code == "40P01" || code == "23505";
        throw DatabaseError("postgresql: " + message, retry);
    }
    PGconn* conn_ = nullptr;
};

} // namespace

Database::Database(DatabaseLocation location) : location_(std::move(location)) {
    if (!isPostgres()) {
        // Only SQLite needs the folder. One that already exists is no error.
        std::error_code ec;
        std::filesystem::create_directories(location_.dataDir, ec);
        if (ec) throw DatabaseError("cannot make the data folder " + location_.dataDir + ": " + ec.message());
        // The database holds password and token hashes: readable by its owner alone.
        std::filesystem::permissions(location_.dataDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::open() {
    if (isPostgres()) return std::make_unique<PostgresConnection>(location_.postgresURL);
    return std::make_unique<SqliteConnection>(
        (std::filesystem::path(location_.dataDir) / "tarlo-serve.db").string());
}

// The lease keeps a plain pointer to its Database, which must therefore outlive it.
Database::Lease::Lease(Database& owner, std::unique_ptr<Connection> connection)
    : owner_(&owner), connection_(std::move(connection)) {}

// A lease whose connection was moved away has nothing to return. Otherwise the rollback comes
// first, so the next holder never starts inside a leftover transaction. An unhealthy connection is
// closed here instead of going back to the pool.
Database::Lease::~Lease() {
    if (!connection_) return;
    connection_->rollback();
    if (!connection_->healthy()) return;
    std::lock_guard lock(owner_->mutex_);
    owner_->idle_.push_back(std::move(connection_));
}

Database::Lease Database::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Opened after the lock is released, so a slow connect does not hold up other threads. There
    // is no upper limit: the pool grows to the largest number of leases held at once.
    return Lease(*this, open());
}

// fn can run up to five times, so its effects outside the database must bear repeating. A failed
// commit counts as a failed try as well.
void Database::write(const std::function<void(Connection&)>& fn) {
    for (int attempt = 1;; ++attempt) {
        Lease lease = acquire();
        try {
            lease->beginWrite();
            fn(*lease);
            lease->commit();
            return;
        } catch (const DatabaseError& e) {
            // Done here and not left to the lease, which lives through the sleep below and would
            // keep its locks meanwhile.
            lease->rollback();
            if (!e.retryable || attempt >= 5) throw;
        } catch (...) {
            lease->rollback();
            throw;
        }
        // The pauses are 20, 40, 60 and 80 ms, 200 ms in all before the fifth and last try.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
}

void Database::migrate() {
    write([](Connection& c) {
        // Two processes starting together: the second waits here for the first's schema.
        if (c.isPostgres()) c.query("SELECT pg_advisory_xact_lock(8417001)");
        // Comes after the lock, so the version read next cannot be overtaken by another process.
        // On SQLite, BEGIN IMMEDIATE has the same effect.
        c.execute("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY)", {});
        auto rows = c.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        // An empty table gives 0, meaning that no step has run.
        int64_t current = std::stoll(rows.at(0).at(0).value_or("0"));
        if (current > static_cast<int64_t>(kMigrations.size()))
            throw DatabaseError("the database was made by a newer tarlo serve (schema " +
                                std::to_string(current) + ")");
        // Step v leads to version v + 1: a new database starts at v = 0 and records 1, while one
        // at version 1 skips that step. Schema changes therefore go in as new steps at the end,
        // since an edited old step would not reach existing databases.
        for (size_t v = static_cast<size_t>(current); v < kMigrations.size(); ++v) {
            for (std::string_view statement : kMigrations[v]) c.execute(statement);
            // Recorded in the same transaction as the steps, so a failure undoes both the tables
            // and the version.
            c.execute("INSERT INTO schema_migrations (version) VALUES (?)", {static_cast<int64_t>(v + 1)});
        }
    });
}

} // namespace tarlo::serve
