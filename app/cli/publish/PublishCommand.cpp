// `tarlo publish`: one document as its own page, or a folder as one workspace, sent to the
// publishing service; prints the link.
#include "app/cli/publish/PublishingCommands.h"
#include "app/cli/qtstart/ToolApplication.h"

#include "app/publish/PublishConfig.h"
#include "app/publish/PublishDocuments.h"
#include "app/publish/PublishService.h"
#include "app/theme/TarloTheme.h"
#include "app/workspace/WorkspaceScan.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <iostream>
#include <iterator>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kPublishUsage = R"(usage: tarlo publish <file.tarlo.md | folder> [options]

Publishes to {site} and prints the link. A single file publishes as
its own page; a folder publishes every .tarlo.md and .md beneath it (build
output, vendored deps, and hidden dirs pruned) as one workspace with a
file-tree sidebar — the same doc set the app's "Publish this workspace"
uploads, so republishing either way updates the same link. Publishes as the
signed-in account (see `tarlo login`).

New workspaces are private: only you can open the link until you share it
at {library}, where you can make it public or put a share code
on it. Republishing never changes sharing you've already set up.

options:
  --public              make a NEW workspace world-readable on create
                        (ignored when republishing an existing one)
  --name <name>         workspace title (and slug) — defaults to the folder
                        name; for a single file, overrides its title
  --dry-run             list what would be uploaded, then exit
  --open                also open the link in your browser
  --no-copy             don't copy the link to the clipboard (copies by default)
  --token <token>       publish token (else TARLO_PUBLISH_TOKEN, else the
                        signed-in app/CLI account)
  --endpoint <url>      override the publish endpoint
                        (or set TARLO_PUBLISH_ENDPOINT)
  -h, --help            show this help)";

// Without a configured service there is no site to name: the text names the page instead.
std::string publishUsage() {
    QUrl base = chosenServiceURL();
    std::string library =
        isUsableURL(base) ? base.host().toStdString() + "/library" : "the service's library page";
    return withPlaceholder(withPlaceholder(kPublishUsage, "{site}", serviceSiteName()), "{library}", library);
}

struct Options {
    QUrl endpoint;
    bool open = false, copy = true, dryRun = false, isPublic = false;
    std::optional<std::string> name, token, input;
    bool tokenFromInput = false;
};

// The tool ends right after printing, so the link goes to a clipboard keeper that outlives it.
bool copyToClipboard(const std::string& text) {
    QStringList argv;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        argv = {"wl-copy"};
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        argv = {"xclip", "-selection", "clipboard"};
    if (argv.isEmpty()) return false;
    QString program = QStandardPaths::findExecutable(argv.takeFirst());
    if (program.isEmpty()) return false;
    QProcess keeper;
    keeper.setStandardOutputFile(QProcess::nullDevice());
    keeper.setStandardErrorFile(QProcess::nullDevice());
    keeper.start(program, argv);
    if (!keeper.waitForStarted()) return false;
    keeper.write(QByteArray::fromStdString(text));
    keeper.closeWriteChannel();
    if (!keeper.waitForFinished(5000)) {
        keeper.kill();
        keeper.waitForFinished();
        return false;
    }
    return keeper.exitStatus() == QProcess::NormalExit && keeper.exitCode() == 0;
}

void openInBrowser(const QUrl& url) {
    QString opener = QStandardPaths::findExecutable("xdg-open");
    if (!opener.isEmpty()) QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
}

std::string lastComponent(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    return name.empty() ? path.parent_path().filename().string() : name;
}

// The body of a folder publish, or a status when the command ends before sending.
std::optional<int> folderBody(const Options& o, const std::filesystem::path& folder, std::string& body,
                              std::ostream& out, std::ostream& err) {
    std::string root = folder.string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<std::string> roots = {root};
    std::vector<std::string> unreadableFolders;
    std::vector<IndexedDoc> index =
        publishDocumentIndex(roots, scanWorkspaceDocuments(roots, &unreadableFolders));
    // A workspace missing a folder would be published without its documents.
    for (const std::string& folder : unreadableFolders)
        fail(err, "cannot read folder " + escapeControls(folder));
    if (!unreadableFolders.empty())
        return fail(err, "some folders under " + escapeControls(*o.input) +
                             " could not be read; nothing was published");
    if (index.empty())
        return fail(err, "no .tarlo.md or .md documents found under " + escapeControls(*o.input));
    std::string title = o.name ? *o.name : lastComponent(folder);
    std::string slug = PublishService::slugify(title);
    // The dry run reads and checks every document as the real run does, so it lists what would
    // really be sent.
    ReadDocuments read = readIndexedDocuments(index, roots);
    for (const std::string& key : read.outsideLinks)
        out << "tarlo: skipping " << escapeControls(key) << " (link outside the folder)\n";
    for (const std::string& key : read.unreadable)
        out << "tarlo: skipping unreadable " << escapeControls(key) << '\n';
    out << std::flush;
    if (read.inputs.empty()) return fail(err, "no readable documents under " + escapeControls(*o.input));
    if (o.dryRun) {
        size_t n = read.inputs.size();
        out << "tarlo: would publish " << n << " doc" << (n == 1 ? "" : "s") << " as \""
            << escapeControls(title) << "\" (slug " << slug << "):\n";
        for (const DocInput& doc : read.inputs) out << escapeControls(doc.relPath) << '\n';
        if (auto palette = usablePaletteConfig(index.front().doc.path))
            out << "tarlo: with the palette " << escapeControls(*palette) << '\n';
        out << std::flush;
        return 0;
    }
    WorkspaceMeta meta;
    meta.repo = PublishService::repoMeta(root);
    meta.themeConfig = readPaletteConfigEntries(index.front().doc.path);
    body = PublishService::encodeWorkspacePayload(slug, title, read.inputs, meta, o.isPublic);
    return std::nullopt;
}

std::optional<int> fileBody(const Options& o, const std::filesystem::path& file, std::string& body,
                            std::ostream& out) {
    std::string fileName = file.filename().string();
    std::string text = readDocumentFile(file.string());
    if (o.dryRun) {
        out << "tarlo: would publish " << escapeControls(fileName) << " as its own page\n" << std::flush;
        return 0;
    }
    DocInput doc{fileName, o.name, std::move(text)};
    std::string trimmedName = o.name ? trimWithLineBreaks(*o.name) : std::string();
    std::string title =
        !trimmedName.empty() ? trimmedName : PublishService::documentTitle({fileName, {}, {}});
    body = PublishService::encodeWorkspacePayload(PublishService::slugify(title), title, {doc},
                                                  WorkspaceMeta{}, o.isPublic);
    return std::nullopt;
}

} // namespace

int publish(const Args& args, std::ostream& out, std::ostream& err) {
    ensureCoreApplication();
    Options o;
    o.endpoint = PublishService::endpoint();
    auto noInput = [&] {
        err << "tarlo: no input path\n\n" << publishUsage() << '\n' << std::flush;
        return 1;
    };
    if (args.empty()) return noInput();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--endpoint") {
            if (!hasValue) return fail(err, "missing value for --endpoint");
            QUrl url(QString::fromStdString(args[++i]), QUrl::StrictMode);
            if (!isUsableURL(url)) return fail(err, "invalid --endpoint URL");
            o.endpoint = url;
        } else if (a == "--open") {
            o.open = true;
        } else if (a == "--no-copy") {
            o.copy = false;
        } else if (a == "--name") {
            if (!hasValue) return fail(err, "missing value for --name");
            o.name = args[++i];
        } else if (a == "--token") {
            if (!hasValue) return fail(err, "missing value for --token");
            o.token = args[++i];
            o.tokenFromInput = *o.token == "-";
        } else if (a == "--dry-run") {
            o.dryRun = true;
        } else if (a == "--public") {
            o.isPublic = true;
        } else if (a == "-h" || a == "--help") {
            out << publishUsage() << '\n' << std::flush;
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return fail(err, "unknown option " + a);
        } else if (o.input) {
            return fail(err, "publish accepts exactly one input path");
        } else {
            o.input = a;
        }
    }
    if (!o.input) return noInput();
    if (o.tokenFromInput) {
        o.token = std::string(std::istreambuf_iterator<char>(std::cin), {});
        while (!o.token->empty() && (o.token->back() == '\n' || o.token->back() == '\r')) o.token->pop_back();
    } else if (o.token) {
        err << "tarlo: warning: other users can see a token given with --token (ps); "
               "prefer TARLO_PUBLISH_TOKEN or --token - (read from standard input)\n"
            << std::flush;
    }

    namespace fs = std::filesystem;
    fs::path path = fs::absolute(*o.input).lexically_normal();
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return fail(err, "no such file or directory: " + escapeControls(*o.input));
    std::string body;
    std::optional<int> early;
    try {
        early = fs::is_directory(status) ? folderBody(o, path, body, out, err) : fileBody(o, path, body, out);
    } catch (const FileError& e) {
        return fail(err, escapeControls(e.what()));
    }
    if (early) return *early;

    PublishResult result = PublishService::publishSync(body, o.endpoint, o.token);
    const std::string link = result.url.toString().toStdString();
    bool copied = o.copy && copyToClipboard(link);
    if (o.open) openInBrowser(result.url);
    out << link << '\n';
    if (copied) out << "tarlo: copied link to clipboard\n";
    if (o.copy && !copied) err << "tarlo: the link was not copied to the clipboard\n" << std::flush;
    if (result.visibility == "private") {
        out << "tarlo: published privately — only you can open this link\n";
        if (auto library = PublishService::libraryURL(o.endpoint, result.id))
            out << "tarlo: share it at " << library->toString().toStdString() << '\n';
    }
    out << std::flush;
    return 0;
}

} // namespace tarlo::RenderCLI
