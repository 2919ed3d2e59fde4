#include "app/navigation/ApplicationRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <map>

namespace tarlo {

ApplicationRegistry::~ApplicationRegistry() = default;

namespace {

// The [Desktop Entry] group of a desktop file, values as written (escapes still in).
using EntryKeys = QHash<QString, QString>;

// A key file's groups: group name to its keys, each value as written.
using KeyFile = std::map<QString, EntryKeys>;

KeyFile readKeyFile(const QString& path, const QString& onlyGroup = {}) {
    KeyFile groups;
    QFile file(path);
    // Entries are small; a bigger file is not one of them.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) return groups;
    const QString text = QString::fromUtf8(file.readAll());
    EntryKeys* group = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            QString name = line.mid(1, line.size() - 2).toString();
            group = onlyGroup.isEmpty() || name == onlyGroup ? &groups[name] : nullptr;
            continue;
        }
        if (!group) continue;
        qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        QString key = line.left(eq).trimmed().toString();
        if (!group->contains(key)) group->insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return groups;
}

// The escapes of a string value: \s \n \t \r \\.
QString unescaped(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        QChar next = raw[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: out += c; out += next;
        }
    }
    return out;
}

// The items of a list value, separated by ";" (an escaped "\;" stays in its item).
QStringList listValue(const QString& raw) {
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size() && raw[i + 1] == u';') {
            item += u';';
            ++i;
        } else if (raw[i] == u';') {
            if (!item.trimmed().isEmpty()) items << item.trimmed();
            item.clear();
        } else {
            item += raw[i];
        }
    }
    if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

// The locale suffixes to try for a localized key, most specific first.
QStringList localeSuffixes() {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name);
        if (!locale.isEmpty()) break;
    }
    if (locale.isEmpty() || locale == "C" || locale == "POSIX") return {};
    QString modifier;
    if (qsizetype at = locale.indexOf(u'@'); at >= 0) {
        modifier = locale.mid(at + 1);
        locale.truncate(at);
    }
    if (qsizetype dot = locale.indexOf(u'.'); dot >= 0) locale.truncate(dot);
    QString lang = locale, country;
    if (qsizetype under = locale.indexOf(u'_'); under >= 0) {
        lang = locale.left(under);
        country = locale.mid(under + 1);
    }
    QStringList out;
    if (!country.isEmpty() && !modifier.isEmpty()) out << lang + '_' + country + '@' + modifier;
    if (!country.isEmpty()) out << lang + '_' + country;
    if (!modifier.isEmpty()) out << lang + '@' + modifier;
    out << lang;
    return out;
}

QString localizedValue(const EntryKeys& keys, const QString& key) {
    for (const QString& suffix : localeSuffixes()) {
        auto it = keys.constFind(key + '[' + suffix + ']');
        if (it != keys.constEnd()) return unescaped(*it);
    }
    return unescaped(keys.value(key));
}

QString nameOf(const EntryKeys& keys, const QString& entryPath) {
    QString name = localizedValue(keys, "Name").trimmed();
    if (!name.isEmpty()) return name;
    QString file = QFileInfo(entryPath).fileName();
    return file.endsWith(".desktop") ? file.chopped(8) : file;
}

// Whether an entry can be started from here: an application, not hidden, with an Exec line
// and, when it names one, a TryExec program that exists.
bool launchable(const EntryKeys& keys) {
    if (keys.value("Type") != "Application" || keys.value("Hidden") == "true") return false;
    if (unescaped(keys.value("Exec")).trimmed().isEmpty()) return false;
    QString tryExec = unescaped(keys.value("TryExec")).trimmed();
    if (tryExec.isEmpty()) return true;
    if (QDir::isAbsolutePath(tryExec)) return QFileInfo(tryExec).isExecutable();
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

QStringList pathList(const char* variable, const QString& fallback) {
    QStringList out;
    for (const QString& dir : qEnvironmentVariable(variable, fallback).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) out << QDir::cleanPath(dir);
    return out;
}

QString homeDir(const char* variable, const QString& underHome) {
    QString dir = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(dir) ? QDir::cleanPath(dir) : QDir::homePath() + '/' + underHome;
}

// The folders that hold desktop entries, most important first.
QStringList applicationDirs() {
    QStringList dirs{homeDir("XDG_DATA_HOME", ".local/share") + "/applications"};
    for (const QString& dir : pathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        dirs << dir + "/applications";
    dirs.removeDuplicates();
    return dirs;
}

// The mimeapps.list files, most important first: per folder, the desktop's own before the shared.
QStringList mimeappsFiles() {
    QStringList folders{homeDir("XDG_CONFIG_HOME", ".config")};
    folders << pathList("XDG_CONFIG_DIRS", "/etc/xdg");
    folders << applicationDirs();
    folders.removeDuplicates();
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops) files << folder + '/' + desktop + "-mimeapps.list";
        files << folder + "/mimeapps.list";
    }
    return files;
}

// The file of a desktop id in one folder: the id itself, or with dashes standing for subfolders.
QString findEntry(const QString& dir, const QString& id) {
    QString direct = dir + '/' + id;
    if (QFileInfo(direct).isFile()) return direct;
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        QString sub = dir + '/' + id.left(dash);
        if (QFileInfo(sub).isDir())
            if (QString found = findEntry(sub, id.mid(dash + 1)); !found.isEmpty()) return found;
    }
    return {};
}

// One reading of the desktop's data, for one menu.
class Snapshot {
  public:
    Snapshot() : dirs_(applicationDirs()) {
        for (const QString& path : mimeappsFiles())
            if (QFileInfo(path).isFile()) lists_.push_back(readKeyFile(path));
        for (const QString& dir : dirs_)
            caches_.push_back(readKeyFile(dir + "/mimeinfo.cache", "MIME Cache")["MIME Cache"]);
    }

    // The application of a desktop id: the first folder's entry counts, even a hidden one.
    std::optional<DesktopApplication> application(const QString& id) {
        // An id names a file inside the folders, never a path of its own.
        if (id.contains(u'/') || id.startsWith(u'.')) return std::nullopt;
        auto known = resolved_.find(id);
        if (known != resolved_.end()) return known->second;
        std::optional<DesktopApplication> app;
        for (const QString& dir : dirs_) {
            QString path = findEntry(dir, id);
            if (path.isEmpty()) continue;
            EntryKeys keys = readKeyFile(path, "Desktop Entry")["Desktop Entry"];
            if (launchable(keys)) app = DesktopApplication{id, nameOf(keys, path), path};
            break;
        }
        resolved_[id] = app;
        return app;
    }

    // The default of one type: a listed default, else the first associated application.
    std::optional<DesktopApplication> defaultFor(const QString& type) {
        for (const KeyFile& list : lists_) {
            auto group = list.find("Default Applications");
            if (group == list.end()) continue;
            for (const QString& id : listValue(group->second.value(type)))
                if (auto app = application(id)) return app;
        }
        std::vector<DesktopApplication> associated = associations(type);
        if (!associated.empty()) return associated.front();
        return std::nullopt;
    }

    // The applications associated with one type: added ones, then the caches', less removed ones.
    std::vector<DesktopApplication> associations(const QString& type) {
        QStringList ids, removed;
        auto take = [&](const QStringList& listed) {
            for (const QString& id : listed)
                if (!removed.contains(id) && !ids.contains(id)) ids << id;
        };
        for (const KeyFile& list : lists_) {
            if (auto added = list.find("Added Associations"); added != list.end())
                take(listValue(added->second.value(type)));
            // Removing applies to every less important file and to the caches.
            if (auto gone = list.find("Removed Associations"); gone != list.end())
                removed << listValue(gone->second.value(type));
        }
        for (const EntryKeys& cache : caches_) take(listValue(cache.value(type)));
        std::vector<DesktopApplication> out;
        for (const QString& id : ids)
            if (auto app = application(id)) out.push_back(*app);
        return out;
    }

  private:
    QStringList dirs_;
    std::vector<KeyFile> lists_;
    std::vector<EntryKeys> caches_;
    std::map<QString, std::optional<DesktopApplication>> resolved_;
};

// The file's type followed by the types it inherits from.
QStringList typeChain(const QString& path) {
    QMimeDatabase db;
    QMimeType type = db.mimeTypeForFile(path);
    QStringList chain{type.name()};
    chain << type.allAncestors();
    chain.removeDuplicates();
    return chain;
}

class SystemApplicationRegistry final : public ApplicationRegistry {
  public:
    FileApplications applicationsFor(const QString& path) override {
        Snapshot snapshot;
        FileApplications out;
        QStringList seen;
        for (const QString& type : typeChain(path)) {
            if (!out.defaultApplication) out.defaultApplication = snapshot.defaultFor(type);
            for (DesktopApplication& app : snapshot.associations(type))
                if (!seen.contains(app.id)) {
                    seen << app.id;
                    out.candidates.push_back(std::move(app));
                }
        }
        // A default named only in mimeapps.list is still offered in the list.
        if (out.defaultApplication && !seen.contains(out.defaultApplication->id))
            out.candidates.insert(out.candidates.begin(), *out.defaultApplication);
        return out;
    }

    std::vector<DesktopApplication> allApplications() override {
        std::vector<DesktopApplication> out;
        QStringList seen;
        for (const QString& dir : applicationDirs()) {
            QDirIterator it(dir, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QString path = it.next();
                QString id = QDir(dir).relativeFilePath(path).replace(u'/', u'-');
                if (seen.contains(id)) continue;
                seen << id;
                EntryKeys keys = readKeyFile(path, "Desktop Entry")["Desktop Entry"];
                if (launchable(keys) && keys.value("NoDisplay") != "true")
                    out.push_back({id, nameOf(keys, path), path});
            }
        }
        std::sort(out.begin(), out.end(), [](const DesktopApplication& a, const DesktopApplication& b) {
            int byName = QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded());
            return byName != 0 ? byName < 0 : a.id < b.id;
        });
        return out;
    }

    bool openWith(const DesktopApplication& application, const QString& path) override {
        EntryKeys keys = readKeyFile(application.entryPath, "Desktop Entry")["Desktop Entry"];
        if (!launchable(keys)) return false;
        QStringList argv =
            desktopExecArguments(unescaped(keys.value("Exec")), {path}, nameOf(keys, application.entryPath),
                                 unescaped(keys.value("Icon")), application.entryPath);
        if (argv.isEmpty()) return false;
        QString program = argv.takeFirst();
        QString workingDir = unescaped(keys.value("Path"));
        // Straight to the program: no shell ever reads the file's name.
        return QProcess::startDetached(program, argv, QFileInfo(workingDir).isDir() ? workingDir : QString());
    }

    void openDefault(const QString& path) override { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    void reveal(const QString& path) override {
        QString folder = QFileInfo(path).absolutePath();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
            if (watcher->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            watcher->deleteLater();
        });
    }
};

// One argument of an Exec line, and whether any of it was quoted.
struct ExecWord {
    QString text;
    bool quoted = false;
};

// The Exec line split into words by its quoting rules; nothing when a quote is left open.
std::optional<std::vector<ExecWord>> execWords(const QString& exec) {
    std::vector<ExecWord> words;
    std::optional<ExecWord> word;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                word->text += exec[++i];
            } else {
                word->text += c;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (word) words.push_back(*word);
            word.reset();
        } else {
            if (!word) word = ExecWord{};
            if (c == u'"') {
                inQuotes = true;
                word->quoted = true;
            } else {
                word->text += c;
            }
        }
    }
    if (inQuotes) return std::nullopt;
    if (word) words.push_back(*word);
    return words;
}

QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

} // namespace

QStringList desktopExecArguments(const QString& exec, const QStringList& paths, const QString& name,
                                 const QString& icon, const QString& entryPath) {
    std::optional<std::vector<ExecWord>> words = execWords(exec);
    if (!words || words->empty()) return {};
    // The program is named by the entry itself: a field code there would run the file.
    const ExecWord& program = words->front();
    if (!program.quoted && QString(program.text).remove("%%").contains(u'%')) return {};
    QStringList argv;
    for (const ExecWord& word : *words) {
        if (word.quoted) {
            argv << word.text;
            continue;
        }
        // Lists of files become arguments of their own; the names are never split or read again.
        if (word.text == "%F" || word.text == "%U") {
            for (const QString& path : paths) argv << (word.text == "%F" ? path : fileUrl(path));
            continue;
        }
        if (word.text == "%i") {
            if (!icon.isEmpty()) argv << "--icon" << icon;
            continue;
        }
        QString out;
        bool hadCode = false;
        for (qsizetype i = 0; i < word.text.size(); ++i) {
            QChar c = word.text[i];
            if (c != u'%' || i + 1 == word.text.size()) {
                out += c;
                continue;
            }
            hadCode = true;
            switch (word.text[++i].unicode()) {
            case '%': out += u'%'; break;
            case 'f':
                if (!paths.isEmpty()) out += paths.front();
                break;
            case 'u':
                if (!paths.isEmpty()) out += fileUrl(paths.front());
                break;
            case 'c': out += name; break;
            case 'k': out += entryPath; break;
            default: break; // deprecated and unknown codes expand to nothing
            }
        }
        if (!out.isEmpty() || !hadCode) argv << out;
    }
    if (argv.isEmpty() || argv.front().isEmpty()) return {};
    return argv;
}

QString applicationDisplayName(const QString& entryPath) {
    return nameOf(readKeyFile(entryPath, "Desktop Entry")["Desktop Entry"], entryPath);
}

ApplicationRegistry& systemApplicationRegistry() {
    static SystemApplicationRegistry registry;
    return registry;
}

} // namespace tarlo
