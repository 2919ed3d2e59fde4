/*
 * Serves published books over HTTP and manages the accounts, browser sessions and publish tokens
 * that decide who may change or read them. Service::Impl holds what the worker threads share: the
 * database, the page cache, the server and the log. A request passes through route() to a handler
 * wrapped in guarded, which turns a thrown Refusal into the answer. Publishing checks and draws
 * each document and stores the result; reading checks access, then takes the page from the cache
 * or the database. The constructor prepares the tables and routes; run() then binds, fixes baseURL
 * and blocks until a signal or stop().
 */
#include "app/serve/ServeService.h"

#include "app/serve/ServePages.h"
#include "app/serve/ServeSecurity.h"

#include "engine/export/TarloExportDocument.h"
#include "engine/export/TarloHTMLExporter.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <httplib.h>

#include <csignal>
#include <ctime>
#include <list>
#include <pthread.h>
#include <set>
#include <thread>
#include <unordered_map>

namespace tarlo::serve {

namespace {

// Used for both the expiry in the database and the Max-Age of the cookie, so the two end together:
// 2,592,000 seconds.
constexpr int64_t kSessionSeconds = 30 * 24 * 3600;
// Time between returnToApp and redeem. redeem refuses only when the expiry is below now(), so a
// code made at second 1000 still works at 1120 and fails at 1121.
constexpr int64_t kCodeSeconds = 120;
// Failures older than this no longer count, and the next recordFailure deletes them.
constexpr int64_t kFailureWindowSeconds = 15 * 60;
// Compared with >=, so after five failures within the window the sixth attempt is turned away.
constexpr int kMaxFailuresPerName = 5;
// Higher than the limit per name, because several people can share one address.
constexpr int kMaxFailuresPerAddress = 30;
constexpr size_t kMaxFiles = 2000;
// Counted in bytes, and checked in signIn only when a setup code sets a new password.
constexpr size_t kMinPasswordLength = 10;

// Wall-clock seconds since 1970. The time columns hold the same unit, so expiry checks are plain
// integer comparisons.
int64_t now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// SQL NULL becomes 0, so a caller for whom NULL has its own meaning must test for it first, as
// userForToken does. Text that is not a number makes stoll throw.
int64_t toInt(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

struct User {
    std::string id, name;
};

// A refusal with the status and short body it is answered with.
struct Refusal {
    // Not derived from std::exception, so a catch of that type lets a Refusal pass through;
    // guarded catches it by its own type.
    int status;
    std::string message;
};

// Gives nullopt when there is no such row. Both columns are dereferenced unchecked, so they must
// not be NULL.
std::optional<User> userByName(Connection& c, const std::string& name) {
    auto rows = c.query("SELECT id, name FROM users WHERE name = ?", {name});
    if (rows.empty()) return std::nullopt;
    return User{*rows[0][0], *rows[0][1]};
}

// A publish token, or a browser session with the CSRF token of its forms.
std::string newToken(Connection& c, const std::string& userID, std::string_view kind,
                     std::optional<int64_t> expires) {
    // The prefix is part of the token and is hashed with it. The plain token exists only in the
    // return value, so it cannot be read back from the database later.
    std::string token = (kind == "publish" ? "tarlo_" : "") + randomToken();
    std::optional<std::string> csrfValue;
    // A browser sends its session cookie by itself, so forms need a second value to prove where
    // they came from. A publish token is put into a header on purpose and needs none.
    if (kind == "session") csrfValue = randomToken(24);
    // A missing expiry is stored as NULL, which userForToken takes as a token without an end.
    c.execute(
        "INSERT INTO tokens (hash, user_id, kind, csrf, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)",
        {sha256Hex(token), userID, std::string(kind), csrfValue ? SqlValue(*csrfValue) : SqlValue(nullptr),
         now(), expires ? SqlValue(*expires) : SqlValue(nullptr)});
    return token;
}

// tokenHash lets signOut delete exactly this session's row; csrf is the value csrfMatches expects
// back from the forms of this session.
struct Session {
    User user;
    std::string csrf;
    std::string tokenHash;
};

// Tiny most-recently-used cache of drawn pages by content hash; pages never change under a hash.
class PageCache {
  public:
    // Returns a copy made under the lock, so a later eviction by another thread cannot touch what
    // the caller holds.
    std::optional<std::string> get(const std::string& hash) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(hash);
        if (it == index_.end()) return std::nullopt;
        // splice relinks the node at the front without copying the page, and list iterators stay
        // valid, so index_ needs no update.
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    void put(const std::string& hash, const std::string& page) {
        std::lock_guard lock(mutex_);
        // Two requests can miss the same page and both load it. The second put stops here;
        // otherwise bytes_ would count the page twice and a node would be left in order_ without
        // its own index entry.
        if (index_.count(hash)) return;
        order_.emplace_front(hash, page);
        index_[hash] = order_.begin();
        bytes_ += page.size();
        // Drops the least recently used pages first. With 200 MiB held, a new page of 100 MiB
        // makes 300, so old ones go until 256 or less remain. The newest entry stays even if it
        // alone exceeds the limit.
        while (bytes_ > kLimit && order_.size() > 1) {
            // The size and the key are read from the last node before pop_back destroys it, so
            // these three steps must keep their order.
            bytes_ -= order_.back().second.size();
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

  private:
    // 268,435,456 bytes. Only the page text is counted, not the keys or the nodes.
    static constexpr size_t kLimit = size_t(256) << 20;
    std::mutex mutex_;
    // Front is the most recently used. index_ holds iterators into this list, so both must change
    // together under mutex_.
    std::list<std::pair<std::string, std::string>> order_;
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> index_;
    size_t bytes_ = 0;
};

// Returns the first cookie of that name over the Cookie headers. A missing cookie and an empty one
// both give the empty string, so callers treat empty as absent.
std::string cookieValue(const httplib::Request& req, std::string_view name) {
    for (size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i) {
        std::string header = req.get_header_value("Cookie", i);
        size_t start = 0;
        while (start < header.size()) {
            size_t end = header.find(';', start);
            if (end == std::string::npos) end = header.size();
            // Cookies are separated by a semicolon and a space; without the trim, every name after
            // the first would begin with that space and not match.
            std::string part = trimWithLineBreaks(std::string_view(header).substr(start, end - start));
            // Only the first "=" separates name and value, so "a=b=c" gives the value "b=c" for
            // "a".
            size_t eq = part.find('=');
            if (eq != std::string::npos && std::string_view(part).substr(0, eq) == name)
                return part.substr(eq + 1);
            start = end + 1;
        }
    }
    return {};
}

// The policy depends on the answer: plain text and redirects allow nothing, form pages get
// kFormPagePolicy, and a book page gets one worked out from its content.
void securityHeaders(httplib::Response& res, const std::string& policy) {
    res.set_header("Content-Security-Policy", policy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    // Share codes and sign-in states travel in addresses: no page hands its address on.
    res.set_header("Referrer-Policy", "no-referrer");
    // The same address can give different answers depending on the session cookie, so a cache must
    // not keep one reader's private page for another.
    res.set_header("Cache-Control", "no-store");
}

void sendText(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    securityHeaders(res, "default-src 'none'; frame-ancestors 'none'");
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void sendPage(httplib::Response& res, int status, const std::string& page) {
    res.status = status;
    securityHeaders(res, kFormPagePolicy);
    res.set_content(page, "text/html; charset=utf-8");
}

// 303 makes the browser follow with a GET even after a POST, so reloading the next page does not
// send the form again. The target is not checked here; an app's address has passed
// isLoopbackRedirect before it arrives.
void redirect(httplib::Response& res, const std::string& to) {
    res.status = 303;
    securityHeaders(res, "default-src 'none'; frame-ancestors 'none'");
    res.set_header("Location", to);
}

std::string iso8601(std::time_t t) {
    char text[32];
    std::tm tm{};
    // gmtime_r fills our own tm, whereas gmtime shares one buffer between threads. The result is
    // UTC, as the closing Z says.
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Every page carries the same renderer (over 200 KB): pages are stored and cached without it, its
// script element left empty, and it is put back as a page is served.
constexpr std::string_view kRendererSlot = "<script></script>";

std::string withoutRenderer(std::string page) {
    std::string_view renderer = TarloHTMLExporter::rendererText();
    // Looks for the end of one script element followed by the start of the next, exactly as the
    // exporter lays them out, line break and two spaces included. If that layout changes, the page
    // is returned whole and stored with its renderer.
    size_t data = page.find("</script>\n  <script>");
    if (data == std::string::npos) return page;
    size_t at = data + std::string_view("</script>\n  <script>").size();
    // Erases only an exact copy of the current renderer, so a page that holds different text at
    // this place keeps it.
    if (page.compare(at, renderer.size(), renderer) == 0) page.erase(at, renderer.size());
    return page;
}

// Only the exporter's own markup comes before the slot: the title is escaped and the document's
// data can hold no "</script>".
std::string withRenderer(const std::string& stored) {
    // Takes the first empty script element. A page stored with its script filled in has no such
    // slot and is served as it is.
    size_t slot = stored.find(kRendererSlot);
    if (slot == std::string::npos) return stored;
    std::string_view renderer = TarloHTMLExporter::rendererText();
    // The position just behind the opening tag: the text before it, the renderer and the rest are
    // joined in that order. With a string argument, the last append copies from this position to
    // the end.
    size_t at = slot + std::string_view("<script>").size();
    std::string page;
    page.reserve(stored.size() + renderer.size());
    page.append(stored, 0, at).append(renderer).append(stored, at);
    return page;
}

// One file of a publish, checked and drawn.
struct IncomingFile {
    // page is the drawn HTML without its renderer, and pageHash is the hash of exactly that text,
    // which also serves as the key in PageCache.
    std::string relPath, slug, title, kind, source, page, pageHash;
    // The publisher's position in the book. It need not be distinct here: bookRequest sorts equal
    // values by slug.
    int64_t order = 0;
};

// A request body that must be one JSON object.
Json requestObject(const std::string& body) {
    Json object;
    try {
        object = readJson(body);
    } catch (const std::exception&) {
        // Without this translation the parser's exception would reach guarded as an internal error
        // and be answered with 500 instead of 400.
        throw Refusal{400, "the request is not JSON"};
    }
    if (!object.is_object()) throw Refusal{400, "the request is not a JSON object"};
    return object;
}

// Returns a reference into object, so the JSON must outlive it. max counts bytes, and text that is
// not valid UTF-8 is refused as well.
const std::string& requireString(const Json& object, const char* key, size_t max) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw Refusal{400, std::string("missing or non-text \"") + key + "\""};
    const std::string& value = it->get_ref<const std::string&>();
    if (value.size() > max || !isValidUtf8(value))
        throw Refusal{400, std::string("\"") + key + "\" is too long"};
    return value;
}

} // namespace

struct Service::Impl {
    ServeOptions options;
    // Declared after options because members are built in the order of their declaration and this
    // one is built from options.database.
    Database database;
    httplib::Server server;
    PageCache pages;
    // Written by run() before the server starts listening and only read afterwards, which is why
    // handlers use it without a lock. It has no trailing slash, so paths are appended with their
    // leading one.
    std::string baseURL;
    std::mutex logMutex;
    // Borrowed from the caller of run(), whose stream must last as long as the service reports.
    // While it is null, report writes nothing.
    std::ostream* log = nullptr;
    std::atomic<bool> stopping{false};
    // Stays 0 until run() has bound. Atomic because run() blocks its own thread, so another one
    // asks for the port.
    std::atomic<int> port{0};

    // The database is built from the member, not from o, which has already been moved from at that
    // point.
    explicit Impl(ServeOptions o) : options(std::move(o)), database(options.database) {}

    // Both values are needed. Without them nativeStart falls back to its own forms and
    // githubCallback answers 404.
    bool githubConfigured() const {
        return !options.githubClientID.empty() && !options.githubClientSecret.empty();
    }
    // Follows the public address rather than the listening socket, which itself speaks plain http.
    // Browsers generally do not keep a Secure cookie from a plain http site, so there the
    // attribute is left out.
    bool secureCookies() const { return baseURL.starts_with("https://"); }

    // ---- accounts and sessions

    std::optional<User> userForToken(const std::string& token, std::string_view kind,
                                     Session* session = nullptr) {
        // Bounds what is hashed and looked up, as the text comes straight from a header or cookie.
        // An absent one arrives here as the empty string.
        if (token.empty() || token.size() > 200) return std::nullopt;
        auto lease = database.acquire();
        std::string hash = sha256Hex(token);
        // The kind is part of the condition, so a publish token does not work as a session cookie,
        // nor a session token as a publish token.
        auto rows =
            lease->query("SELECT u.id, u.name, t.csrf, t.expires_at FROM tokens t JOIN users u ON u.id = "
                         "t.user_id WHERE t.hash = ? AND t.kind = ?",
                         {hash, std::string(kind)});
        if (rows.empty()) return std::nullopt;
        // NULL is tested first because toInt would read it as 0 and make a token without an end
        // look long expired.
        if (rows[0][3] && toInt(rows[0][3]) < now()) return std::nullopt;
        User user{*rows[0][0], *rows[0][1]};
        // Filled only on success. A NULL csrf becomes empty, and csrfMatches skips an empty
        // session value.
        if (session) *session = {user, rows[0][2].value_or(""), hash};
        return user;
    }

    // A missing, unknown or expired cookie gives nullopt alike, so handlers have a single
    // signed-out case.
    std::optional<Session> session(const httplib::Request& req) {
        Session found;
        if (!userForToken(cookieValue(req, "tarlo_session"), "session", &found)) return std::nullopt;
        return found;
    }

    // An empty token with maxAge 0 makes the browser drop the cookie, which is how signOut uses
    // it. Lax still sends the cookie when a link or the app opens an address here, so nativeStart
    // can recognise someone already signed in; Strict could withhold it.
    std::string sessionCookie(const std::string& token, int64_t maxAge) const {
        return "tarlo_session=" + token +
               "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(maxAge) +
               (secureCookies() ? "; Secure" : "");
    }

    // The CSRF token of a form shown to someone not signed in: a random cookie the form repeats.
    std::string preSignInCSRF(const httplib::Request& req, httplib::Response& res) {
        std::string token = cookieValue(req, "tarlo_csrf");
        // A well-formed cookie is kept, so forms open in several tabs share one value and remain
        // usable. A new one has 32 characters, as 24 bytes at 6 bits each give, and so passes this
        // check next time.
        if (!isPlainToken(token, 64) || token.size() < 20) {
            token = randomToken(24);
            res.set_header("Set-Cookie", "tarlo_csrf=" + token + "; Path=/; HttpOnly; SameSite=Strict" +
                                             std::string(secureCookies() ? "; Secure" : ""));
        }
        return token;
    }

    bool csrfMatches(const httplib::Request& req, const std::optional<Session>& signedIn) {
        std::string given = req.get_param_value("csrf");
        // A form without the field is refused before anything is compared, so a missing value
        // cannot equal another missing value.
        if (given.empty()) return false;
        // The session's own value is tried first; the cookie from preSignInCSRF is the second
        // accepted match, and the only one for someone not signed in.
        if (signedIn && !signedIn->csrf.empty() && sameSecret(given, signedIn->csrf)) return true;
        std::string cookie = cookieValue(req, "tarlo_csrf");
        return !cookie.empty() && sameSecret(given, cookie);
    }

    bool rateLimited(Connection& c, const std::string& name, const std::string& address) {
        // With a failure at second 1000 and a window of 900, the comparison at > since counts it
        // up to second 1899 and no longer at 1900.
        int64_t since = now() - kFailureWindowSeconds;
        auto count = [&](const std::string& subject) {
            // COUNT(*) yields one row even when nothing matches, so the two at(0) calls have
            // something to read.
            return toInt(c.query("SELECT COUNT(*) FROM sign_in_failures WHERE subject = ? AND at > ?",
                                 {subject, since})
                             .at(0)
                             .at(0));
        };
        return count("name:" + name) >= kMaxFailuresPerName ||
               count("addr:" + address) >= kMaxFailuresPerAddress;
    }

    // One failed attempt writes two rows, one for each subject that rateLimited counts. The rows
    // deleted first lie outside the window, so removing them changes no count.
    void recordFailure(const std::string& name, const std::string& address) {
        database.write([&](Connection& c) {
            c.execute("DELETE FROM sign_in_failures WHERE at < ?", {now() - kFailureWindowSeconds});
            c.execute("INSERT INTO sign_in_failures (subject, at) VALUES (?, ?)", {"name:" + name, now()});
            c.execute("INSERT INTO sign_in_failures (subject, at) VALUES (?, ?)", {"addr:" + address, now()});
        });
    }

    // ---- sign-in

    static std::optional<AppRequest> appRequest(const httplib::Request& req) {
        // Three outcomes: neither field present means an ordinary browser sign-in and gives
        // nullopt; a complete request is returned; a partial or malformed one throws, so it is not
        // mistaken for an ordinary sign-in.
        if (!req.has_param("redirect_uri") && !req.has_param("state")) return std::nullopt;
        AppRequest app{req.get_param_value("state"), req.get_param_value("redirect_uri"),
                       req.get_param_value("code_challenge")};
        // An S256 challenge is 32 hash bytes in unpadded base64url: 256 bits at 6 per character
        // make 43 characters.
        if (!isPlainToken(app.state) || !isLoopbackRedirect(app.redirectURI) || app.challenge.size() != 43 ||
            !isPlainToken(app.challenge, 43))
            throw Refusal{400, "this sign-in request is not valid"};
        return app;
    }

    // Hands the app its one-time code on its listener.
    void returnToApp(httplib::Response& res, const std::string& userID, const AppRequest& app) {
        std::string code = randomToken();
        // Stored before the redirect is sent, since the app may redeem the code as soon as it
        // arrives. The challenge and address are kept beside the hash so that redeem can hold the
        // app to both.
        database.write([&](Connection& c) {
            c.execute("DELETE FROM auth_codes WHERE expires_at < ?", {now()});
            c.execute("INSERT INTO auth_codes (hash, user_id, challenge, redirect_uri, expires_at) VALUES "
                      "(?, ?, ?, ?, ?)",
                      {sha256Hex(code), userID, app.challenge, app.redirectURI, now() + kCodeSeconds});
        });
        // The state is encoded although it passed isPlainToken, because characters such as "+" and
        // "#" pass there yet have a meaning of their own in an address.
        redirect(res, app.redirectURI + "?code=" + urlEncode(code) + "&state=" + urlEncode(app.state));
    }

    void nativeStart(const httplib::Request& req, httplib::Response& res) {
        // Only S256 is accepted because redeem compares against pkceChallenge, which hashes the
        // verifier.
        if (req.get_param_value("code_challenge_method") != "S256")
            throw Refusal{400, "this sign-in request is not valid"};
        std::optional<AppRequest> app = appRequest(req);
        if (!app) throw Refusal{400, "this sign-in request is not valid"};
        // Comes before the session check, so a request that names GitHub goes there even when
        // someone is already signed in here.
        if (githubConfigured() && req.get_param_value("provider") == "github") return githubStart(res, *app);
        // Being signed in is not enough to receive a code: the person has to submit the approval
        // form, so merely opening this address hands nothing to an app.
        if (auto signedIn = session(req))
            return sendPage(res, 200, approveForm(signedIn->csrf, *app, signedIn->user.name));
        sendPage(res, 200, signInForm(preSignInCSRF(req, res), app, {}, false, {}));
    }

    void approve(const httplib::Request& req, httplib::Response& res) {
        std::optional<Session> signedIn = session(req);
        if (!signedIn || !csrfMatches(req, signedIn))
            throw Refusal{403, "this form has expired; start again"};
        // Nothing was stored when the form was shown. The request comes back in its fields and
        // goes through the same checks again.
        std::optional<AppRequest> app = appRequest(req);
        if (!app) throw Refusal{400, "this sign-in request is not valid"};
        returnToApp(res, signedIn->user.id, *app);
    }

    void signIn(const httplib::Request& req, httplib::Response& res) {
        std::optional<AppRequest> app = appRequest(req);
        // No session is passed because the sign-in form carries the value of the cookie from
        // before sign-in.
        if (!csrfMatches(req, std::nullopt)) throw Refusal{403, "this form has expired; reload the page"};
        std::string name = req.get_param_value("name"), password = req.get_param_value("password");
        std::string setupCode = req.get_param_value("setup_code"),
                    newPassword = req.get_param_value("new_password");
        std::string address = req.remote_addr;
        // Shows the form again with the app's request still in it, so a later successful attempt
        // still returns to the app.
        auto again = [&](int status, const std::string& message) {
            sendPage(res, status, signInForm(preSignInCSRF(req, res), app, message, false, {}));
        };
        // Answered in the same words as a wrong password, before the database is asked, and not
        // recorded as a failure.
        if (!isUserName(name)) return again(400, "Unknown user name or wrong password.");
        std::optional<std::string> passwordHash, setupHash, userID;
        {
            // The block ends the lease before the slow password work and the separate writes
            // below.
            auto lease = database.acquire();
            // Checked before any password hashing, which is deliberately expensive, so a blocked
            // attempt costs little.
            if (rateLimited(*lease, name, address))
                return again(429, "Too many failed sign-ins. Wait a few minutes and try again.");
            auto rows =
                lease->query("SELECT id, password_hash, setup_hash FROM users WHERE name = ?", {name});
            if (!rows.empty()) {
                userID = rows[0][0];
                passwordHash = rows[0][1];
                setupHash = rows[0][2];
            }
        }
        // Raised only by a spent setup code or a matching password. Whatever falls through both
        // branches, an unknown name included, ends as a failed sign-in.
        bool ok = false;
        // The setup branch needs a pending code on the account and one in the form. Otherwise the
        // password is tried, if the account has one.
        if (userID && setupHash && !setupCode.empty()) {
            // The length is judged before the code, and a refusal here leaves the code unspent and
            // records no failure. The upper bound limits the input to the hash.
            if (newPassword.size() < kMinPasswordLength || newPassword.size() > 1024)
                return again(400, "Choose a password of at least 10 characters.");
            if (sameSecret(sha256Hex(setupCode), *setupHash)) {
                // Hashed outside the write so that the transaction is not kept open during the
                // slow computation.
                std::string hash = hashPassword(newPassword);
                database.write([&](Connection& c) {
                    // The code is spent with this write; a second use finds nothing to change.
                    if (c.execute("UPDATE users SET password_hash = ?, setup_hash = NULL WHERE id = ? AND "
                                  "setup_hash = ?",
                                  {hash, *userID, *setupHash}) == 1)
                        ok = true;
                });
            }
        } else if (userID && passwordHash && !password.empty() && password.size() <= 1024) {
            ok = checkPassword(*passwordHash, password);
        }
        if (!ok) {
            recordFailure(name, address);
            return again(401, "Unknown user name or wrong password.");
        }
        std::string token;
        database.write([&](Connection& c) {
            // Clears only the count of this name. The count of the address stays, so signing in to
            // one account does not give an address fresh attempts at others.
            c.execute("DELETE FROM sign_in_failures WHERE subject = ?", {"name:" + name});
            // Expired sessions are already refused by userForToken; this keeps their rows from
            // piling up.
            c.execute("DELETE FROM tokens WHERE kind = 'session' AND expires_at < ?", {now()});
            token = newToken(c, *userID, "session", now() + kSessionSeconds);
        });
        res.set_header("Set-Cookie", sessionCookie(token, kSessionSeconds));
        // An app's sign-in ends with a code for the app, but the browser has its session cookie by
        // then and stays signed in too.
        if (app) return returnToApp(res, *userID, *app);
        redirect(res, "/library");
    }

    void signOut(const httplib::Request& req, httplib::Response& res) {
        std::optional<Session> signedIn = session(req);
        if (signedIn) {
            // Needed only when there is a live session to end. Without one, the request merely
            // clears the cookie.
            if (!csrfMatches(req, signedIn)) throw Refusal{403, "this form has expired; reload the page"};
            database.write([&](Connection& c) {
                c.execute("DELETE FROM tokens WHERE hash = ?", {signedIn->tokenHash});
            });
        }
        // Sent even without a valid session, so a cookie left from an expired one disappears as
        // well.
        res.set_header("Set-Cookie", sessionCookie("", 0));
        // Parsed after the session row is deleted, so a malformed app request does not keep that
        // session alive.
        std::optional<AppRequest> app = appRequest(req);
        if (!app) return redirect(res, "/login");
        // "Use another account" during an app's sign-in: the form again, the request kept.
        sendPage(res, 200, signInForm(preSignInCSRF(req, res), app, {}, false, {}));
    }

    // Called by the app itself, so there is no cookie or form value: the code, the verifier and
    // the same return address are the proof. The answer is a publish token.
    void redeem(const httplib::Request& req, httplib::Response& res) {
        Json body = requestObject(req.body);
        const std::string& code = requireString(body, "code", 200);
        const std::string& verifier = requireString(body, "code_verifier", 200);
        const std::string& redirectURI = requireString(body, "redirect_uri", 300);
        std::optional<User> user;
        database.write([&](Connection& c) {
            auto rows = c.query(
                "SELECT a.user_id, a.challenge, a.redirect_uri, a.expires_at, u.name FROM auth_codes a "
                "JOIN users u ON u.id = a.user_id WHERE a.hash = ?",
                {sha256Hex(code)});
            if (rows.empty()) return;
            // Spent on its first use, right or wrong.
            c.execute("DELETE FROM auth_codes WHERE hash = ?", {sha256Hex(code)});
            // Leaves by return instead of throwing, so the write ends normally and the delete
            // above is kept. The refusal is thrown after the write, with one message for a wrong,
            // late or mismatched code.
            if (toInt(rows[0][3]) < now() || *rows[0][2] != redirectURI ||
                !sameSecret(pkceChallenge(verifier), *rows[0][1]))
                return;
            user = User{*rows[0][0], *rows[0][4]};
        });
        if (!user) throw Refusal{400, "the sign-in code is not valid"};
        std::string token;
        // Made without an expiry: the app keeps publishing with this token until its row is
        // removed.
        database.write([&](Connection& c) { token = newToken(c, user->id, "publish", std::nullopt); });
        Json reply;
        reply["token"] = token;
        reply["username"] = user->name;
        res.status = 200;
        // The body holds the plain token, so no cache may keep it.
        res.set_header("Cache-Control", "no-store");
        res.set_content(writeJson(reply), "application/json");
    }

    // ---- GitHub

    void githubStart(httplib::Response& res, const AppRequest& app) {
        // GitHub gets only this random state. The app's own request waits in the database under
        // its hash until githubCallback takes it back.
        std::string state = randomToken();
        Json request;
        request["state"] = app.state;
        request["redirect_uri"] = app.redirectURI;
        request["code_challenge"] = app.challenge;
        database.write([&](Connection& c) {
            c.execute("DELETE FROM oauth_states WHERE expires_at < ?", {now()});
            // Ten minutes to finish signing in at GitHub.
            c.execute("INSERT INTO oauth_states (hash, request, expires_at) VALUES (?, ?, ?)",
                      {sha256Hex(state), writeJson(request), now() + 600});
        });
        // The callback address has to be the same here and in the later exchange of the code,
        // where OAuth compares the two.
        redirect(res,
                 "https://github.com/login/oauth/authorize?client_id=" + urlEncode(options.githubClientID) +
                     "&redirect_uri=" + urlEncode(baseURL + "/auth/github/callback") +
                     "&scope=read%3Auser&state=" + urlEncode(state));
    }

    void githubCallback(const httplib::Request& req, httplib::Response& res) {
        if (!githubConfigured()) throw Refusal{404, "not found"};
        std::string state = req.get_param_value("state"), code = req.get_param_value("code");
        if (!isPlainToken(state) || !isPlainToken(code)) throw Refusal{400, "this sign-in did not complete"};
        std::optional<std::string> stored;
        // The row is deleted as soon as it is found, expired or not, so one state serves one
        // callback. stored is set only if the time had not run out, and the refusal follows
        // outside the write.
        database.write([&](Connection& c) {
            auto rows =
                c.query("SELECT request, expires_at FROM oauth_states WHERE hash = ?", {sha256Hex(state)});
            if (rows.empty()) return;
            c.execute("DELETE FROM oauth_states WHERE hash = ?", {sha256Hex(state)});
            if (toInt(rows[0][1]) >= now()) stored = rows[0][0];
        });
        if (!stored) throw Refusal{400, "this sign-in has expired; start again from the app"};
        Json request = readJson(*stored);
        AppRequest app{request.value("state", ""), request.value("redirect_uri", ""),
                       request.value("code_challenge", "")};

        // The calls to GitHub run between the database writes, so a slow answer holds no
        // transaction open. The timeouts limit how long they keep this worker waiting.
        httplib::SSLClient login("github.com");
        login.set_connection_timeout(10);
        login.set_read_timeout(20);
        login.enable_server_certificate_verification(true);
        httplib::Params form{{"client_id", options.githubClientID},
                             {"client_secret", options.githubClientSecret},
                             {"code", code},
                             {"redirect_uri", baseURL + "/auth/github/callback"}};
        auto exchanged = login.Post("/login/oauth/access_token", {{"Accept", "application/json"}}, form);
        if (!exchanged || exchanged->status != 200) throw Refusal{502, "GitHub did not answer the sign-in"};
        std::string accessToken;
        try {
            // A body that cannot be read leaves accessToken empty and gets the same refusal as a
            // body without a token.
            accessToken = readJson(exchanged->body).value("access_token", "");
        } catch (const std::exception&) {}
        // GitHub reports a bad or used code with status 200 and an error in the body, so the
        // status check alone does not show success.
        if (accessToken.empty()) throw Refusal{502, "GitHub refused the sign-in"};
        httplib::SSLClient api("api.github.com");
        api.set_connection_timeout(10);
        api.set_read_timeout(20);
        api.enable_server_certificate_verification(true);
        auto profile = api.Get("/user", {{"Authorization", "Bearer " + accessToken},
                                         {"Accept", "application/vnd.github+json"},
                                         {"User-Agent", "tarlo-serve"}});
        if (!profile || profile->status != 200) throw Refusal{502, "GitHub did not give the account"};
        Json who;
        try {
            who = readJson(profile->body);
        } catch (const std::exception&) {
            throw Refusal{502, "GitHub did not give the account"};
        }
        std::string loginName = who.value("login", "");
        // The account is tied to GitHub's numeric id, kept as text, because a login name can be
        // changed or taken over by someone else while the id stays.
        std::string githubID = who.contains("id") && who["id"].is_number_integer()
                                   ? std::to_string(who["id"].get<int64_t>())
                                   : "";
        std::string avatar = who.value("avatar_url", "");
        if (!isUserName(loginName) || githubID.empty()) throw Refusal{502, "GitHub did not give the account"};
        std::string userID;
        database.write([&](Connection& c) {
            auto rows = c.query("SELECT id FROM users WHERE github_id = ?", {githubID});
            if (!rows.empty()) {
                // A returning user keeps the name and avatar stored at the first sign-in; later
                // changes at GitHub are not copied.
                userID = *rows[0][0];
                return;
            }
            // The same name without this GitHub id belongs to another account. Reusing that row
            // would let whoever holds the login at GitHub into it, so the sign-in is refused.
            if (!c.query("SELECT id FROM users WHERE name = ?", {loginName}).empty())
                throw Refusal{409, "a local account named " + loginName +
                                       " exists already; ask the administrator"};
            userID = randomToken(12);
            c.execute("INSERT INTO users (id, name, github_id, avatar, created_at) VALUES (?, ?, ?, ?, ?)",
                      {userID, loginName, githubID, avatar, now()});
        });
        std::string token;
        database.write(
            [&](Connection& c) { token = newToken(c, userID, "session", now() + kSessionSeconds); });
        res.set_header("Set-Cookie", sessionCookie(token, kSessionSeconds));
        // The address read back from the database is checked once more before the browser is sent
        // there; if it does not pass, the sign-in ends in the library.
        if (isLoopbackRedirect(app.redirectURI)) return returnToApp(res, userID, app);
        redirect(res, "/library");
    }

    // ---- publishing

    static std::string bearer(const httplib::Request& req) {
        // Only the exact prefix "Bearer ", 7 characters, is recognised. Anything else gives an
        // empty text, which userForToken refuses.
        std::string header = req.get_header_value("Authorization");
        return header.starts_with("Bearer ") ? trimWithLineBreaks(header.substr(7)) : std::string();
    }

    std::string bookLink(const std::string& id) const { return baseURL + "/b/" + id + "/"; }

    std::vector<IncomingFile> readFiles(const Json& payload, const std::optional<std::string>& themeConfig) {
        // The whole book is checked and drawn before publish writes anything, so one bad file
        // refuses the publish and leaves the stored book as it was.
        auto files = payload.find("files");
        if (files == payload.end() || !files->is_array()) throw Refusal{400, "missing \"files\""};
        if (files->empty()) throw Refusal{400, "a book needs at least one document"};
        if (files->size() > kMaxFiles) throw Refusal{400, "too many documents"};
        std::vector<IncomingFile> out;
        // Both must be unique within a book: the slug is the document's address, and the path
        // identifies it in the list of documents.
        std::set<std::string> slugs, paths;
        for (const Json& file : *files) {
            if (!file.is_object()) throw Refusal{400, "a file is not an object"};
            IncomingFile in;
            in.relPath = requireString(file, "relPath", 1024);
            if (!isSafeRelPath(in.relPath)) throw Refusal{400, "unsafe relPath"};
            in.slug = requireString(file, "slug", 120);
            if (!isSlug(in.slug)) throw Refusal{400, "bad file slug"};
            in.title = requireString(file, "title", 1000);
            in.kind = requireString(file, "kind", 20);
            if (in.kind != "tarlo" && in.kind != "markdown") throw Refusal{400, "bad file kind"};
            // The request body as a whole has this same limit, so this adds no tighter bound for a
            // single source.
            in.source = requireString(file, "source", options.maxPublishBytes);
            auto order = file.find("order");
            if (order == file.end() || !order->is_number_integer()) throw Refusal{400, "missing \"order\""};
            in.order = order->get<int64_t>();
            if (!slugs.insert(in.slug).second) throw Refusal{400, "two files share a slug"};
            if (!paths.insert(in.relPath).second) throw Refusal{400, "two files share a relPath"};
            auto json = file.find("json");
            if (json == file.end() || !json->is_object())
                throw Refusal{400, "missing export document \"json\""};
            TarloExportDocument document;
            try {
                from_json(*json, document);
                // A theme in the document itself wins; the book's theme only fills the gap.
                if (!document.themeConfig && themeConfig) document.themeConfig = themeConfig;
                // Drawn once at publish, so a reader's request needs no exporter run beyond
                // putting the renderer back.
                in.page = withoutRenderer(TarloHTMLExporter::html(document));
            } catch (const std::exception&) {
                throw Refusal{400, "a file's export document cannot be read"};
            }
            // Taken after the renderer is removed, so publishing an unchanged document again after
            // a renderer update can keep its hash.
            in.pageHash = sha256Hex(in.page);
            out.push_back(std::move(in));
        }
        return out;
    }

    void publish(const httplib::Request& req, httplib::Response& res) {
        // Checked before the body is parsed, so a caller without a valid token causes no JSON
        // reading or drawing.
        std::optional<User> user = userForToken(bearer(req), "publish");
        if (!user) throw Refusal{401, "sign in first: tarlo login, or a token from tarlo serve token"};
        Json payload = requestObject(req.body);
        auto bookIt = payload.find("book");
        if (bookIt == payload.end() || !bookIt->is_object()) throw Refusal{400, "missing \"book\""};
        const Json& book = *bookIt;
        std::string slug = requireString(book, "slug", 120);
        if (!isSlug(slug)) throw Refusal{400, "bad book slug"};
        std::string title = requireString(book, "title", 1000);
        std::string visibility = requireString(book, "visibility", 20);
        if (visibility != "public" && visibility != "private") throw Refusal{400, "bad visibility"};
        std::optional<std::string> theme;
        if (book.contains("themeConfig")) theme = requireString(book, "themeConfig", 1 << 20);
        std::optional<std::string> repo;
        if (book.contains("repo")) {
            if (!book["repo"].is_object()) throw Refusal{400, "bad \"repo\""};
            // Stored as JSON text without a look at its fields; the 4096 bytes are measured on
            // this rewritten form, not on what was sent.
            repo = writeJson(book["repo"]);
            if (repo->size() > 4096) throw Refusal{400, "bad \"repo\""};
        }
        // Done before the write begins, because drawing up to 2000 documents would keep the
        // transaction open for long.
        std::vector<IncomingFile> files = readFiles(payload, theme);

        std::string bookID, finalVisibility;
        bool hasShareCode = false;
        database.write([&](Connection& c) {
            // Made with the requested visibility the first time; later publishes keep its sharing.
            c.execute(
                "INSERT INTO books (id, owner_id, slug, title, visibility, revision, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, 0, ?, ?) ON CONFLICT (owner_id, slug) DO NOTHING",
                {randomToken(12), user->id, slug, title, visibility, now(), now()});
            // Read back because on a conflict the insert does nothing and its random id is
            // discarded: the id, visibility and share code that count are those in the row. On
            // PostgreSQL the row is also locked, so two publishes of one book replace its files in
            // turn.
            auto rows = c.query(
                std::string("SELECT id, visibility, share_code FROM books WHERE owner_id = ? AND slug = ?") +
                    (c.isPostgres() ? " FOR UPDATE" : ""),
                {user->id, slug});
            bookID = *rows.at(0)[0];
            finalVisibility = *rows[0][1];
            hasShareCode = rows[0][2].has_value();
            // The insert starts at revision 0, so the first publish ends at 1. A theme or repo
            // left out of this publish becomes NULL and does not linger from the last one.
            c.execute("UPDATE books SET title = ?, theme_config = ?, repo = ?, revision = revision + 1, "
                      "updated_at = ? "
                      "WHERE id = ?",
                      {title, theme ? SqlValue(*theme) : SqlValue(nullptr),
                       repo ? SqlValue(*repo) : SqlValue(nullptr), now(), bookID});
            // The files are replaced as a set within the same write, so a document missing from
            // this publish disappears from the book.
            c.execute("DELETE FROM book_files WHERE book_id = ?", {bookID});
            for (const IncomingFile& f : files)
                c.execute(
                    "INSERT INTO book_files (book_id, ord, slug, rel_path, title, kind, source, html, "
                    "page_hash) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {bookID, f.order, f.slug, f.relPath, f.title, f.kind, f.source, f.page, f.pageHash});
        });
        Json reply;
        reply["url"] = bookLink(bookID);
        reply["bookId"] = bookID;
        // The stored value, which may differ from the requested one: a book made private in the
        // library stays private when a publish asks for "public".
        reply["visibility"] = finalVisibility;
        reply["hasShareCode"] = hasShareCode;
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_content(writeJson(reply), "application/json");
    }

    void bookRequest(const httplib::Request& req, httplib::Response& res) {
        std::string id = req.matches[1];
        // Two routes lead here. The one without a document has a single capture group, so matches
        // has size 2 and the slug stays empty; the other gives 3.
        std::string fileSlug = req.matches.size() > 2 ? std::string(req.matches[2]) : std::string();
        std::string code = req.get_param_value("code");
        std::optional<Session> signedIn = session(req);
        std::string title, pageHash, current, exported;
        std::vector<NavEntry> nav;
        bool viaCode = false;
        {
            auto lease = database.acquire();
            // One read transaction spans the queries, so that the list, the hash and the HTML
            // belong together even if a publish replaces the files meanwhile.
            lease->beginRead();
            auto rows =
                lease->query("SELECT owner_id, title, visibility, share_code FROM books WHERE id = ?", {id});
            if (rows.empty()) throw Refusal{404, "no such book"};
            bool owner = signedIn && signedIn->user.id == *rows[0][0];
            bool isPublic = *rows[0][2] == "public";
            // A book without a share code is not opened by any code, and an empty code is not
            // compared at all.
            viaCode = !code.empty() && rows[0][3] && sameSecret(code, *rows[0][3]);
            if (!isPublic && !owner && !viaCode)
                throw Refusal{
                    403, "this book is private: sign in as its owner, or open the link with its share code"};
            title = *rows[0][1];
            for (auto& f : lease->query("SELECT slug, rel_path, title, page_hash FROM book_files WHERE "
                                        "book_id = ? ORDER BY ord, slug",
                                        {id})) {
                nav.push_back({*f[0], *f[1], *f[2]});
                // Without a slug the first row is taken, because current is empty only until then.
                // With slug "b" and rows "a", "b", "c", only "b" matches. The loop runs on in both
                // cases, since nav needs every row.
                if ((fileSlug.empty() && current.empty()) || *f[0] == fileSlug) {
                    current = *f[0];
                    pageHash = *f[3];
                }
            }
            if (pageHash.empty()) throw Refusal{404, "no such document in this book"};
            // Access has been decided above. The cache knows only content hashes, not owners, so
            // it must not be asked before that.
            std::optional<std::string> cached = pages.get(pageHash);
            if (cached) {
                exported = std::move(*cached);
            } else {
                auto html =
                    lease->query("SELECT html FROM book_files WHERE book_id = ? AND slug = ?", {id, current});
                if (html.empty()) throw Refusal{404, "no such document in this book"};
                exported = std::move(*html[0][0]);
                // Cached as stored, without the renderer, so the large script is not held once for
                // every page.
                pages.put(pageHash, exported);
            }
            lease->commit();
        }
        // Built after the lease has ended. A reader who came with a share code gets it repeated in
        // the links, as the next document of a private book would otherwise be refused.
        std::string page = bookPage(withRenderer(exported), title, "/b/" + id + "/", nav, current,
                                    viaCode ? "?code=" + urlEncode(code) : std::string());
        res.status = 200;
        // Given the stored page, so pagePolicy sees neither the renderer nor what bookPage has
        // added.
        securityHeaders(res, pagePolicy(exported));
        res.set_content(page, "text/html; charset=utf-8");
    }

    // ---- library

    void library(const httplib::Request& req, httplib::Response& res, const std::string& notice = {}) {
        std::optional<Session> signedIn = session(req);
        if (!signedIn) return redirect(res, "/login");
        std::vector<LibraryBook> books;
        {
            auto lease = database.acquire();
            // Limited to the owner's books, newest change first. The share code is handed on as an
            // optional, so a book without one stays distinct.
            for (auto& row :
                 lease->query("SELECT b.id, b.title, b.visibility, b.share_code, (SELECT COUNT(*) FROM "
                              "book_files f WHERE f.book_id = b.id) FROM books b WHERE b.owner_id = ? "
                              "ORDER BY b.updated_at DESC, b.title",
                              {signedIn->user.id}))
                books.push_back(
                    {*row[0], *row[1], bookLink(*row[0]), *row[2], row[3], static_cast<int>(toInt(row[4]))});
        }
        // ws carries the book id that libraryChange puts into its redirect, so the page can tell
        // which book was just changed.
        sendPage(res, 200,
                 libraryPage(signedIn->user.name, signedIn->csrf, books, req.get_param_value("ws"), notice));
    }

    // Shared by the four library forms. The owner is part of each book condition, so another
    // person's book changes no row and gets the same 404 as one that does not exist.
    void libraryChange(const httplib::Request& req, httplib::Response& res, std::string_view action) {
        std::optional<Session> signedIn = session(req);
        if (!signedIn) return redirect(res, "/login");
        if (!csrfMatches(req, signedIn)) throw Refusal{403, "this form has expired; reload the page"};
        std::string id = req.get_param_value("book");
        int64_t changed = 0;
        database.write([&](Connection& c) {
            std::vector<SqlValue> owned{id, signedIn->user.id};
            if (action == "visibility") {
                std::string to = req.get_param_value("visibility");
                if (to != "public" && to != "private") throw Refusal{400, "bad visibility"};
                changed = c.execute("UPDATE books SET visibility = ? WHERE id = ? AND owner_id = ?",
                                    {to, id, signedIn->user.id});
            } else if (action == "share") {
                // Replaces any earlier code, so links given out with the old one stop opening a
                // private book. 9 bytes give 12 characters.
                changed = c.execute("UPDATE books SET share_code = ? WHERE id = ? AND owner_id = ?",
                                    {randomToken(9), id, signedIn->user.id});
            } else if (action == "unshare") {
                changed =
                    c.execute("UPDATE books SET share_code = NULL WHERE id = ? AND owner_id = ?", owned);
            } else if (action == "delete") {
                changed = c.execute("DELETE FROM books WHERE id = ? AND owner_id = ?", owned);
                // Runs only if the owned book was really deleted. book_files has no owner
                // condition here, so without this check a signed-in user could remove the files of
                // someone else's book by its id.
                if (changed) c.execute("DELETE FROM book_files WHERE book_id = ?", {id});
            }
        });
        if (!changed) throw Refusal{404, "no such book"};
        // After a delete there is no book left to point the library at.
        redirect(res, action == "delete" ? "/library" : "/library?ws=" + urlEncode(id));
    }

    // ---- the server

    void route() {
        // Wraps a member function as a handler for httplib. this may be captured because the
        // server is itself a member of Impl.
        auto guarded = [this](auto handler) {
            return [this, handler](const httplib::Request& req, httplib::Response& res) {
                try {
                    (this->*handler)(req, res);
                } catch (const Refusal& refusal) {
                    // Browsers ask for text/html and get a page; apps and command-line clients get
                    // the bare message.
                    bool wantsPage = req.get_header_value("Accept").find("text/html") != std::string::npos;
                    if (wantsPage)
                        sendPage(res, refusal.status,
                                 formPage("Tarlo", "<h1>" + html(refusal.message) + "</h1>"));
                    else
                        sendText(res, refusal.status, refusal.message);
                } catch (const std::exception& e) {
                    // The details go to the log alone, since an exception's text may describe
                    // internals such as a query.
                    report(std::string("error: ") + e.what());
                    sendText(res, 500, "the service could not complete this request");
                }
            };
        };
        server.Get("/", [](const httplib::Request&, httplib::Response& res) { redirect(res, "/library"); });
        server.Post("/api/publish", guarded(&Impl::publish));
        // Matches the ids that randomToken(12) makes: 16 characters of base64url, well within 64.
        server.Get(R"(/b/([A-Za-z0-9_-]{1,64})/?)", guarded(&Impl::bookRequest));
        // The same alphabet and length as isSlug, so a slug accepted at publish can be reached
        // here.
        server.Get(R"(/b/([A-Za-z0-9_-]{1,64})/([a-z0-9-]{1,120}))", guarded(&Impl::bookRequest));
        server.Get("/auth/native/start", guarded(&Impl::nativeStart));
        server.Post("/auth/native/approve", guarded(&Impl::approve));
        server.Post("/auth/native/token", guarded(&Impl::redeem));
        server.Get("/auth/github/callback", guarded(&Impl::githubCallback));
        server.Get("/login", guarded(&Impl::loginPage));
        server.Post("/login", guarded(&Impl::signIn));
        server.Post("/logout", guarded(&Impl::signOut));
        server.Get("/library", guarded(&Impl::libraryPageRequest));
        server.Post("/library/visibility", guarded(&Impl::setVisibility));
        server.Post("/library/share", guarded(&Impl::makeShareCode));
        server.Post("/library/unshare", guarded(&Impl::revokeShareCode));
        server.Post("/library/delete", guarded(&Impl::deleteBook));
        server.set_payload_max_length(options.maxPublishBytes);
        // httplib also calls this for errors that handlers answered themselves. Those have a body
        // and are left alone; an empty one comes from the server, such as an unknown path or an
        // oversized request.
        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty())
                sendText(res, res.status,
                         res.status == 413   ? "the publish is larger than this service accepts"
                         : res.status == 404 ? "not found"
                                             : "the request was refused");
        });
        // Runs before a route is chosen, which makes it the place to start the clock. Unhandled
        // lets normal routing go on.
        server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
            requestStart() = std::chrono::steady_clock::now();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart())
                    .count();
            // The path alone: queries may carry share codes and sign-in states.
            char took[32];
            std::snprintf(took, sizeof took, "%.1fms", ms);
            report(req.remote_addr + " \"" + req.method + " " + escapeForLog(req.path) + "\" " +
                   std::to_string(res.status) + " " + std::to_string(res.body.size()) + " " + took);
        });
    }

    // One value per thread. httplib handles a request and logs it on the same thread, so the
    // logger reads the start set for its own request without a lock.
    static std::chrono::steady_clock::time_point& requestStart() {
        thread_local std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        return start;
    }

    static std::string escapeForLog(const std::string& text) {
        std::string out;
        // At most 300 bytes are logged. unsigned char matters: a signed byte from 0x80 up would be
        // negative, count as below 0x20 and be escaped, whereas here UTF-8 text passes unchanged.
        for (unsigned char c : text.substr(0, 300)) {
            // A line break becomes \x0a and a quote \x22, so a path can neither start a log line
            // of its own nor close the quotes around it.
            if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    // The lock keeps lines from different workers whole, and the flush makes each visible at once.
    void report(const std::string& line) {
        std::lock_guard lock(logMutex);
        if (log) *log << iso8601(std::time(nullptr)) << ' ' << line << '\n' << std::flush;
    }

    void loginPage(const httplib::Request& req, httplib::Response& res) {
        if (session(req)) return redirect(res, "/library");
        sendPage(res, 200, signInForm(preSignInCSRF(req, res), std::nullopt, {}, false, {}));
    }
    void libraryPageRequest(const httplib::Request& req, httplib::Response& res) { library(req, res); }
    // Routes take members with just a request and a response, so this and the next three fix the
    // action that libraryChange carries out.
    void setVisibility(const httplib::Request& req, httplib::Response& res) {
        libraryChange(req, res, "visibility");
    }
    void makeShareCode(const httplib::Request& req, httplib::Response& res) {
        libraryChange(req, res, "share");
    }
    void revokeShareCode(const httplib::Request& req, httplib::Response& res) {
        libraryChange(req, res, "unshare");
    }
    void deleteBook(const httplib::Request& req, httplib::Response& res) {
        libraryChange(req, res, "delete");
    }
};

// The tables must be in place before a handler can run, and nothing is accepted until run(). A
// failure here throws, so no half-ready Service exists.
Service::Service(ServeOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    if (!initSecurity()) throw std::runtime_error("libsodium could not start");
    impl_->database.migrate();
    impl_->route();
}

// Defined here because destroying impl_ needs the complete Impl type.
Service::~Service() = default;

int Service::port() const {
    return impl_->port;
}

// Makes the listening call in run() return, which then does the rest of the shutdown on its own
// thread.
void Service::stop() {
    impl_->stopping = true;
    impl_->server.stop();
}

// Returns false if the address cannot be bound; otherwise it blocks until the service has stopped
// and then returns true.
bool Service::run(std::ostream& log) {
    Impl& s = *impl_;
    s.log = &log;
    // SIGTERM and SIGINT are taken by one waiting thread, so no worker is interrupted mid-request;
    // every thread started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Included so that run() can wake the waiting thread itself. Unblocked, its default action
    // would end the process.
    sigaddset(&signals, SIGUSR2);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    int port = s.options.port;
    // Port 0 lets the system choose. bind_to_any_port returns the chosen port or a negative
    // number, and the assignment inside the condition keeps it for the addresses below.
    bool bound = port == 0 ? (port = s.server.bind_to_any_port(s.options.host)) > 0
                           : s.server.bind_to_port(s.options.host, port);
    if (!bound) {
        // Nothing was started, so the caller gets its signal mask back.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    // An IPv6 address holds colons itself, so it needs brackets before a port: "::1" with 8080
    // becomes "[::1]:8080".
    std::string host =
        s.options.host.find(':') != std::string::npos ? "[" + s.options.host + "]" : s.options.host;
    // A configured public address wins, as behind a proxy the listening one is not what browsers
    // and GitHub see.
    s.baseURL =
        s.options.publicURL.empty() ? "http://" + host + ":" + std::to_string(port) : s.options.publicURL;
    while (s.baseURL.ends_with('/')) s.baseURL.pop_back();
    // Set only after binding, so a port other than 0 means that the socket exists.
    s.port = port;
    // s may be captured by reference because run() joins this thread before it returns.
    std::thread waiter([&s, signals] {
        int received = 0;
        sigwait(&signals, &received);
        // SIGUSR2 is the wake-up from run() after listening has already ended, so there is no stop
        // to announce.
        if (received != SIGUSR2) s.report("stopping: finishing the requests in flight");
        s.server.stop();
    });
    {
        std::lock_guard lock(s.logMutex);
        log << "tarlo serve: listening on http://" << host << ':' << port << " (public address " << s.baseURL
            << ")\n"
            << std::flush;
    }
    s.server.listen_after_bind();
    // Already stopping when a signal came; otherwise wake the waiter.
    pthread_kill(waiter.native_handle(), SIGUSR2);
    // When stop() ended the listening, no outside signal came; without the SIGUSR2 just sent, this
    // would wait forever.
    waiter.join();
    // The mask stays: a second SIGTERM during the shutdown would otherwise end the process now.
    s.report("stopped");
    return true;
}

namespace {

void requireUserName(const std::string& name) {
    if (!isUserName(name))
        throw std::runtime_error(
            "a user name is 1 to 39 letters, digits, '-', '_' or '.', not starting with '-' or '.'");
}

} // namespace

// Returns a one-time setup code that signIn accepts together with a new password. Only its hash is
// stored, so the caller must pass the code on now; a lost one is replaced by calling this again.
std::string addUser(Database& database, const std::string& name) {
    requireUserName(name);
    // Works on a Database alone, so there may be no Service whose constructor has started
    // libsodium.
    initSecurity();
    std::string code = randomToken(12);
    database.write([&](Connection& c) {
        auto rows = c.query("SELECT id, password_hash FROM users WHERE name = ?", {name});
        // An account with a password is left untouched: overwriting it would let a new code take
        // it over. Accounts made through GitHub have no password hash either, so they take the
        // path below.
        if (!rows.empty() && rows[0][1]) throw std::runtime_error("a user named " + name + " exists already");
        // A user made by `token` has no password yet: a new code lets them choose one.
        if (!rows.empty())
            c.execute("UPDATE users SET setup_hash = ? WHERE id = ?", {sha256Hex(code), *rows[0][0]});
        else
            c.execute("INSERT INTO users (id, name, setup_hash, created_at) VALUES (?, ?, ?, ?)",
                      {randomToken(12), name, sha256Hex(code), now()});
    });
    return code;
}

// Each call adds one more token and leaves earlier ones valid. The plain text is returned this
// once.
std::string issueToken(Database& database, const std::string& name) {
    requireUserName(name);
    initSecurity();
    std::string token;
    database.write([&](Connection& c) {
        std::optional<User> user = userByName(c, name);
        if (!user) {
            // Made without a password or a setup code, so this user can publish but cannot sign in
            // with a password until addUser gives them a code.
            user = User{randomToken(12), name};
            c.execute("INSERT INTO users (id, name, created_at) VALUES (?, ?, ?)", {user->id, name, now()});
        }
        token = newToken(c, user->id, "publish", std::nullopt);
    });
    return token;
}

} // namespace tarlo::serve
