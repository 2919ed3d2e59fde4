#include "app/document/RecoveryCopy.h"

#include "engine/io/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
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

} // namespace

std::optional<QString> keepRecoveryCopy(const QString& fileName, const std::string& text) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Recovered";
    QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-");
    int error = 0;
    try {
        createDirectories(folder.toStdString());
        // The name is taken only if no file has it yet, so no copy is ever replaced.
        for (int n = 1; n < 1000; ++n) {
            QString name = n == 1 ? stamp + fileName : stamp + QString::number(n) + "-" + fileName;
            QString path = QDir(folder).filePath(name);
            if (writeNew(path, text, error)) return path;
            if (error != EEXIST) break;
        }
    } catch (const FileError& e) {
        std::cerr << "tarlo: your unsaved text of " << fileName.toStdString()
                  << " could not be kept: " << e.what() << '\n';
        return std::nullopt;
    }
    std::cerr << "tarlo: your unsaved text of " << fileName.toStdString()
              << " could not be kept: " << std::strerror(error) << '\n';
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

} // namespace tarlo
