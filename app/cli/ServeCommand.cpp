// `tarlo serve`: runs the publishing service, adds its users and prints tokens for scripts.
#include "app/cli/RenderCLI.h"

#include "app/serve/ServeService.h"

#include <cstdlib>
#include <iostream>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kServeUsage =
    R"(usage: tarlo serve [--data DIR | --database postgresql://...] [options]
       tarlo serve user add NAME [--data DIR | --database URL]
       tarlo serve token --user NAME [--data DIR | --database URL]

Runs the publishing service a team shares: `tarlo publish`, `tarlo login` and
the app's Publish menu talk to it. Everything lives in one SQLite database in
the data folder, or in PostgreSQL with --database, where several `tarlo serve`
processes can serve one team. Stops cleanly on SIGTERM or Ctrl-C.

  user add NAME         add a user; prints a one-time setup code with which they
                        choose their password at their first sign-in
  token --user NAME     print a publish token (for scripts and CI); makes the
                        user when there is none

options:
  --data <dir>          the data folder (default ~/.local/share/tarlo/serve)
  --database <url>      a postgresql:// connection string instead of a folder
                        (keep its password in PGPASSWORD or ~/.pgpass)
  --listen <host:port>  where to listen (default 127.0.0.1:8417; port 0: any)
  --public-url <url>    the address people reach the service at, e.g. behind a
                        proxy with TLS (default: the listening address)
  --github-client-id <id>
                        sign in with GitHub through this OAuth app; its secret
                        is read from TARLO_GITHUB_CLIENT_SECRET
  -h, --help            show this help)";

// A variable that is set but empty counts as unset; otherwise an empty XDG_DATA_HOME would give
// "/tarlo/serve" at the root of the file system. The exception, when neither variable helps, is
// printed by the dispatcher's guarded, which returns status 1.
std::string defaultDataDir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/tarlo/serve";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/tarlo/serve";
    throw CLIError("no data folder: pass --data DIR");
}

// Splits at the last colon so that IPv6 addresses work: "[::1]:8417" gives host "::1" and port
// 8417. A missing host, as in ":8417", is refused. The options are written only once both parts
// have passed.
bool parseListen(const std::string& text, serve::ServeOptions& options) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Digits only, and at most five of them, so stoi can neither throw nor overflow: "99999"
    // converts and is then refused by the range check. Port 0 passes.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int number = std::stoi(port);
    if (number > 65535) return false;
    options.host = host;
    options.port = number;
    return true;
}

} // namespace

// Reads all arguments first, so options may stand before, between or after the words, then settles
// the database and the GitHub secret, and last lets the words choose: add a user, print a token
// or, with no words, run the service.
int serve(const Args& args, std::ostream& out, std::ostream& err) {
    serve::ServeOptions options;
    std::vector<std::string> words;
    std::optional<std::string> user;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << kServeUsage << '\n' << std::flush;
            return 0;
        } else if (a == "--data") {
            // The path flag makes optionValue refuse an empty value, so an empty dataDir further
            // down means the option was not given.
            options.database.dataDir = optionValue(args, i, true);
        } else if (a == "--database") {
            options.database.postgresURL = optionValue(args, i);
            if (!options.database.postgresURL.starts_with("postgresql://") &&
                !options.database.postgresURL.starts_with("postgres://"))
                return fail(err, "--database takes a postgresql:// connection string");
        } else if (a == "--listen") {
            if (!parseListen(optionValue(args, i), options)) return fail(err, "--listen takes HOST:PORT");
        } else if (a == "--public-url") {
            options.publicURL = optionValue(args, i);
            if (!options.publicURL.starts_with("https://") && !options.publicURL.starts_with("http://"))
                return fail(err, "--public-url takes an http:// or https:// address");
        } else if (a == "--github-client-id") {
            options.githubClientID = optionValue(args, i);
        } else if (a == "--user") {
            user = optionValue(args, i);
        } else if (a.starts_with("-")) {
            return fail(err, "unknown option " + escapeControls(a));
        } else {
            words.push_back(a);
        }
    }
    // Must come before the default folder is filled in, or every --database would seem to clash
    // with a --data nobody typed.
    if (!options.database.dataDir.empty() && !options.database.postgresURL.empty())
        return fail(err, "give --data or --database, not both");
    if (options.database.postgresURL.empty() && options.database.dataDir.empty())
        options.database.dataDir = defaultDataDir();
    // Checked before the words are looked at, so "user add" and "token" fail as well when the
    // client ID is given without its secret.
    if (!options.githubClientID.empty()) {
        const char* secret = std::getenv("TARLO_GITHUB_CLIENT_SECRET");
        if (!secret || !*secret) return fail(err, "--github-client-id needs TARLO_GITHUB_CLIENT_SECRET");
        options.githubClientSecret = secret;
    }

    // Needs exactly three words: "user add" without a name falls through to the unknown command
    // message.
    if (words.size() == 3 && words[0] == "user" && words[1] == "add") {
        serve::Database database(options.database);
        database.migrate();
        std::string code = serve::addUser(database, words[2]);
        // The name is escaped because it goes to a terminal, where control characters would be
        // acted on.
        out << "setup code for " << escapeControls(words[2]) << ": " << code << '\n'
            << "tarlo: give it to them; they choose a password with it at their first sign-in\n"
            << std::flush;
        return 0;
    }
    if (words.size() == 1 && words[0] == "token") {
        if (!user) return fail(err, "token needs --user NAME");
        serve::Database database(options.database);
        database.migrate();
        // The token stands alone on standard output, so a script can capture it directly; errors
        // go to err.
        out << serve::issueToken(database, *user) << '\n' << std::flush;
        return 0;
    }
    // Any words left match neither form above. Without this check, a mistyped subcommand would
    // start the service.
    if (!words.empty())
        return fail(err, "unknown serve command " + escapeControls(words[0]) + "; see tarlo serve --help");

    // Only a start without words gets here. A false result from run is reported as a failure to
    // listen, naming the host and port in use, and gives status 1.
    serve::Service service(options);
    if (!service.run(out))
        return fail(err, "cannot listen on " + options.host + ":" + std::to_string(options.port));
    return 0;
}

} // namespace tarlo::RenderCLI
