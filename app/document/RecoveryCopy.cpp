#include "app/document/RecoveryCopy.h"

#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

bool writeNew(const QString& path, const std::string& text, int& error) {
    int fd =
        ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = errno;
            ::close(fd);
            ::unlink(path.toLocal8Bit().constData());
            return false;
        }
        done += size_t(n);
    }
    bool synced = ::fsync(fd) == 0;
    error = errno;
    ::close(fd);
    return synced;
}

// A folder of this user's that nobody else may write, reached without a link: what another user
// made or can change is not trusted with the user's text, nor its index.
bool trustedFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString tempFolderBase() {
    return QDir::tempPath() + "/tarlo-recovered-" + QString::number(::geteuid());
}

// Private folders made afresh beside the shared fallback name when that was not trusted.
std::vector<QString> freshFallbacks() {
    std::vector<QString> found;
    QFileInfo base(tempFolderBase());
    const QString prefix = base.fileName() + "-";
    for (const QString& name :
         QDir(base.path()).entryList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (trustedFolder(QDir(base.path()).filePath(name).toStdString()))
            found.push_back(QDir(base.path()).filePath(name));
    return found;
}

// Where copies are found: every trusted folder copies may have gone to.
std::vector<QString> copyFolders() {
    std::vector<QString> folders{QString::fromStdString(recoveredCopiesFolder()), tempFolderBase()};
    for (QString& fresh : freshFallbacks()) folders.push_back(std::move(fresh));
    std::erase_if(folders, [](const QString& f) { return !trustedFolder(f.toStdString()); });
    return folders;
}

// A folder of this user's alone that copies can go into (made when missing).
bool usableFolder(const QString& folder, std::string& error) {
    std::string path = folder.toStdString();
    try {
        if (!QDir(folder).exists()) {
            std::filesystem::path parent = std::filesystem::path(path).parent_path();
            createDirectories(parent.string());
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
                error = std::strerror(errno);
                return false;
            }
        }
    } catch (const FileError& e) {
        error = e.what();
        return false;
    }
    if (!trustedFolder(path)) {
        error = "the folder " + path + " is not this user's own";
        return false;
    }
    return true;
}

// Where copies go, in order of preference: the app-data folder, the temporary one, and when that
// is another user's (anyone may make it first) a private one made afresh.
std::vector<QString> targetFolders() {
    std::vector<QString> folders{QString::fromStdString(recoveredCopiesFolder()), tempFolderBase()};
    std::vector<QString> fresh = freshFallbacks();
    folders.insert(folders.end(), fresh.begin(), fresh.end());
    return folders;
}

std::optional<QString> makeFreshFallback(std::string& error) {
    QByteArray pattern = (tempFolderBase() + "-XXXXXX").toLocal8Bit();
    if (!::mkdtemp(pattern.data())) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(pattern);
}

// A name the index may give: a file in the folder itself, never a path.
bool plainName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

// A copy this user made: a regular file, not a link.
bool ownCopy(const QString& path) {
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// At most max bytes of a UTF-8 name: its start and its end (the extension) around "…", cut at
// characters.
QString shortened(const std::string& name, size_t max) {
    if (name.size() <= max) return QString::fromStdString(name);
    auto atCharacter = [&](size_t i) {
        return i >= name.size() || (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
    };
    const std::string mark = "…";
    size_t tail = std::min<size_t>(24, (max - mark.size()) / 2);
    size_t tailFrom = name.size() - tail;
    while (!atCharacter(tailFrom)) ++tailFrom;
    size_t head = max - mark.size() - (name.size() - tailFrom);
    while (head > 0 && !atCharacter(head)) --head;
    return QString::fromStdString(name.substr(0, head) + mark + name.substr(tailFrom));
}

const char* const indexName = ".documents";

// Appends to a file of the folder's own, never through a link.
void appendLine(const QString& file, const QByteArray& line) {
    int fd =
        ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

// The word that names a kind in a copy's name and in the index (none for the user's text, as
// copies were named before they told kinds apart).
QString kindWord(RecoveryKind kind) {
    switch (kind) {
    case RecoveryKind::unsavedText: return {};
    case RecoveryKind::replacedFileText: return QStringLiteral("replaced");
    case RecoveryKind::comments: return QStringLiteral("comments");
    }
    return {};
}

// The index of a folder's copies: one line per copy, its name, its document's path and what it
// holds.
void remember(const QString& folder, const QString& copyName, const std::string& documentPath,
              RecoveryKind kind) {
    QByteArray line = QUrl::toPercentEncoding(copyName) + '\t' +
                      QUrl::toPercentEncoding(QString::fromStdString(documentPath));
    if (kind != RecoveryKind::unsavedText) line += '\t' + kindWord(kind).toUtf8();
    appendLine(QDir(folder).filePath(indexName), line + '\n');
}

} // namespace

std::optional<QString> keepRecoveryCopy(const std::string& documentPath, const std::string& text,
                                        RecoveryKind kind) {
    const std::string fileName = std::filesystem::path(documentPath).filename().string();
    QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-");
    // A copy of another text than the user's says so in its name (comments have a name of their own).
    const QString what = kind == RecoveryKind::replacedFileText ? kindWord(kind) + '-' : QString();
    std::string error;
    std::vector<QString> folders = targetFolders();
    bool madeFresh = false;
    for (size_t i = 0; i < folders.size(); ++i) {
        const QString folder = folders[i];
        if (!usableFolder(folder, error)) {
            // The shared temporary name taken by someone else: a private folder of our own.
            if (i + 1 == folders.size() && !madeFresh) {
                madeFresh = true;
                if (std::optional<QString> fresh = makeFreshFallback(error)) folders.push_back(*fresh);
            }
            continue;
        }
        long nameMax = ::pathconf(folder.toLocal8Bit().constData(), _PC_NAME_MAX);
        size_t room = size_t(nameMax > 0 ? nameMax : 255) - size_t(stamp.toUtf8().size() + what.size()) - 4;
        QString name = what + shortened(fileName, room);
        // The name is taken only if no file has it yet, so no copy is ever replaced.
        int failure = 0;
        for (int n = 1; n < 1000; ++n) {
            QString copyName = n == 1 ? stamp + name : stamp + QString::number(n) + "-" + name;
            QString path = QDir(folder).filePath(copyName);
            if (writeNew(path, text, failure)) {
                remember(folder, copyName, documentPath, kind);
                return path;
            }
            if (failure != EEXIST) break;
        }
        error = std::strerror(failure);
    }
    std::cerr << "tarlo: your unsaved text of " << fileName << " could not be kept: " << error << '\n';
    return std::nullopt;
}

bool updateRecoveryCopy(const QString& path, const std::string& text) {
    try {
        writeFileAtomically(path.toStdString(), text);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

namespace {

const char* const seenName = ".seen";

struct Listed {
    QString path;
    QDateTime time;
    RecoveryKind kind = RecoveryKind::unsavedText;
};

RecoveryKind kindNamed(const QByteArray& word) {
    for (RecoveryKind kind : {RecoveryKind::replacedFileText, RecoveryKind::comments})
        if (word == kindWord(kind).toUtf8()) return kind;
    return RecoveryKind::unsavedText;
}

// Every copy the trusted folders' indexes list for documentPath, newest first.
std::vector<Listed> listedCopies(const std::string& documentPath) {
    std::vector<Listed> found;
    const QString wanted = QString::fromStdString(documentPath);
    for (const QString& folder : copyFolders()) {
        std::string index;
        try {
            index = readOwnFile(QDir(folder).filePath(indexName).toStdString(), size_t{16} << 20);
        } catch (const FileError&) {
            continue;
        }
        for (const QByteArray& line : QByteArray::fromStdString(index).split('\n')) {
            QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 2 ||
                (!documentPath.empty() && QUrl::fromPercentEncoding(fields[1]) != wanted))
                continue;
            QString name = QUrl::fromPercentEncoding(fields[0]);
            if (!plainName(name)) continue;
            QString path = QDir(folder).filePath(name);
            if (!ownCopy(path)) continue;
            found.push_back({path, QFileInfo(path).lastModified(),
                             fields.size() > 2 ? kindNamed(fields[2]) : RecoveryKind::unsavedText});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Listed& a, const Listed& b) { return a.time > b.time; });
    std::vector<Listed> unique;
    for (Listed& l : found)
        if (std::none_of(unique.begin(), unique.end(), [&](const Listed& u) { return u.path == l.path; }))
            unique.push_back(std::move(l));
    return unique;
}

// The names of the folder's copies the user opened or dismissed.
std::vector<QString> seenIn(const QString& folder) {
    std::vector<QString> names;
    try {
        std::string seen = readOwnFile(QDir(folder).filePath(seenName).toStdString(), size_t{16} << 20);
        for (const QByteArray& line : QByteArray::fromStdString(seen).split('\n'))
            if (!line.isEmpty()) names.push_back(QUrl::fromPercentEncoding(line));
    } catch (const FileError&) {}
    return names;
}

} // namespace

std::vector<QString> newerRecoveryCopies(const std::string& documentPath) {
    QFileInfo document(QString::fromStdString(documentPath));
    QDateTime documentTime = document.exists() ? document.lastModified() : QDateTime();
    std::vector<QString> copies;
    for (const Listed& l : listedCopies(documentPath))
        if (!documentTime.isValid() || l.time >= documentTime) copies.push_back(l.path);
    return copies;
}

std::vector<QString> unseenRecoveryCopies(const std::string& documentPath) {
    // The document is read only when a copy is there to compare with it (a large one costs).
    std::optional<std::string> file;
    bool read = false;
    std::vector<QString> copies;
    for (const Listed& l : listedCopies(documentPath)) {
        QFileInfo copy(l.path);
        std::vector<QString> seen = seenIn(copy.path());
        if (std::find(seen.begin(), seen.end(), copy.fileName()) != seen.end()) continue;
        if (!read) {
            read = true;
            try {
                file = readDocumentBytes(documentPath);
            } catch (const FileError&) {}
        }
        // Nothing to tell about a copy whose text the file holds.
        if (file && copy.size() == qint64(file->size())) {
            try {
                if (readOwnFile(l.path.toStdString(), kMaxDocumentBytes) == *file) continue;
            } catch (const FileError&) {}
        }
        copies.push_back(l.path);
    }
    return copies;
}

RecoveryKind recoveryCopyKind(const QString& copyPath) {
    QFileInfo copy(copyPath);
    for (const Listed& l : listedCopies({}))
        if (QFileInfo(l.path) == copy) return l.kind;
    return RecoveryKind::unsavedText;
}

void markRecoveryCopySeen(const QString& copyPath) {
    QFileInfo copy(copyPath);
    if (!trustedFolder(copy.path().toStdString()) || !plainName(copy.fileName())) return;
    appendLine(QDir(copy.path()).filePath(seenName), QUrl::toPercentEncoding(copy.fileName()) + '\n');
}

void removeRecoveryCopy(const QString& copyPath) {
    QFileInfo copy(copyPath);
    if (!trustedFolder(copy.path().toStdString()) || !ownCopy(copyPath)) return;
    ::unlink(copyPath.toLocal8Bit().constData());
}

} // namespace tarlo
