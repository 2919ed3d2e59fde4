#include "app/document/RecoveryCopy.h"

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

// Where copies go, in order of preference.
std::vector<QString> copyFolders() {
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Recovered",
            QDir::tempPath() + "/tarlo-recovered-" + QString::number(::geteuid())};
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
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        error = "the folder " + path + " cannot take it";
        return false;
    }
    return true;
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

// The index of a folder's copies: one line per copy, its name and its document's path.
void remember(const QString& folder, const QString& copyName, const std::string& documentPath) {
    QByteArray line = QUrl::toPercentEncoding(copyName) + '\t' +
                      QUrl::toPercentEncoding(QString::fromStdString(documentPath)) + '\n';
    int fd = ::open(QDir(folder).filePath(indexName).toLocal8Bit().constData(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace

std::optional<QString> keepRecoveryCopy(const std::string& documentPath, const std::string& text) {
    const std::string fileName = std::filesystem::path(documentPath).filename().string();
    QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-");
    std::string error;
    for (const QString& folder : copyFolders()) {
        if (!usableFolder(folder, error)) continue;
        long nameMax = ::pathconf(folder.toLocal8Bit().constData(), _PC_NAME_MAX);
        size_t room = size_t(nameMax > 0 ? nameMax : 255) - size_t(stamp.toUtf8().size()) - 4;
        QString name = shortened(fileName, room);
        // The name is taken only if no file has it yet, so no copy is ever replaced.
        int failure = 0;
        for (int n = 1; n < 1000; ++n) {
            QString copyName = n == 1 ? stamp + name : stamp + QString::number(n) + "-" + name;
            QString path = QDir(folder).filePath(copyName);
            if (writeNew(path, text, failure)) {
                remember(folder, copyName, documentPath);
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

std::vector<QString> newerRecoveryCopies(const std::string& documentPath) {
    std::vector<std::pair<QDateTime, QString>> found;
    QFileInfo document(QString::fromStdString(documentPath));
    QDateTime documentTime = document.exists() ? document.lastModified() : QDateTime();
    for (const QString& folder : copyFolders()) {
        QFile index(QDir(folder).filePath(indexName));
        if (!index.open(QIODevice::ReadOnly)) continue;
        const QString wanted = QString::fromStdString(documentPath);
        for (const QByteArray& line : index.readAll().split('\n')) {
            qsizetype tab = line.indexOf('\t');
            if (tab < 0 || QUrl::fromPercentEncoding(line.mid(tab + 1)) != wanted) continue;
            QFileInfo copy(QDir(folder).filePath(QUrl::fromPercentEncoding(line.left(tab))));
            if (!copy.exists() || (documentTime.isValid() && copy.lastModified() < documentTime)) continue;
            found.emplace_back(copy.lastModified(), copy.filePath());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> copies;
    for (auto& [time, path] : found)
        if (std::find(copies.begin(), copies.end(), path) == copies.end()) copies.push_back(path);
    return copies;
}

} // namespace tarlo
