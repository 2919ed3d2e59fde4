/*
 * Moves a file into a trash folder on its own device, and back, by rename alone. trashFor chooses
 * the folder: the home trash when it shares the file's device, else one at the top of that device,
 * made ready by prepare. moveToTrash then writes the info record and renames the file into "files"
 * under the same name. That shared name is the only link between the two, and restoreFromTrash
 * relies on it to find the record from the trashed path. Nothing is remembered between calls.
 */
#include "app/workspace/Trash.h"

#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

struct TrashFolder {
    std::string folder;
    std::string topdir; // empty for the home trash, whose Path is absolute
};

// lstat rather than stat, so a symbolic link to a folder does not count as a folder. st is filled
// for the caller, and prepare reads owner and mode from it.
bool isRealFolder(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A trash folder owned by us alone, with its files and info folders.
bool prepare(const std::string& trash, bool mustBeOurs) {
    struct stat st {};
    if (!isRealFolder(trash, st)) {
        // Looked at again after mkdir, because the owner and mode check below needs st to describe
        // the new folder.
        if (::mkdir(trash.c_str(), 0700) != 0 || !isRealFolder(trash, st)) return false;
    }
    // The mask 0077 covers each group and other permission bit: mode 0700 passes, 0750 does not.
    if (mustBeOurs && (st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)) return false;
    for (const char* sub : {"/files", "/info"}) {
        std::string path = trash + sub;
        if (!isRealFolder(path, st) && (::mkdir(path.c_str(), 0700) != 0 || !isRealFolder(path, st)))
            return false;
    }
    return true;
}

// The mount point holding the folder: the highest ancestor on the same device.
std::string topDirectory(std::string folder, dev_t device) {
    // With a device mounted at "/media/disk", "/media/disk/a/b" climbs to "/media/disk" and stops
    // there, since "/media" reports another device.
    while (folder != "/") {
        std::string parent = parentPath(folder);
        struct stat st {};
        if (parent.empty() || ::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
        folder = parent;
    }
    return folder;
}

std::optional<TrashFolder> trashFor(const std::string& path) {
    struct stat file {
    }, folder{};
    std::string parent = parentPath(path);
    // The parent is examined, not the file: a rename works on folder entries, and stat on a link
    // would report the device of its target.
    if (::stat(parent.c_str(), &file) != 0) return std::nullopt;
    std::string home = homeTrashFolder();
    // A failure here is not final: prepare then fails for the home trash and the folders on the
    // file's own volume are tried.
    try {
        createDirectories(parentPath(home));
    } catch (const FileError&) {}
    if (prepare(home, false) && ::stat(home.c_str(), &folder) == 0 && folder.st_dev == file.st_dev)
        return TrashFolder{home, ""};
    std::string top = topDirectory(parent, file.st_dev);
    std::string uid = std::to_string(::getuid());
    // Empty for "/" so the joined paths start with one slash; top keeps "/" because moveToTrash
    // tells the cases apart by it.
    std::string base = top == "/" ? "" : top;
    struct stat shared {};
    // An administrator's ".Trash" must be a real sticky folder, or it could be a trap.
    if (isRealFolder(base + "/.Trash", shared) && (shared.st_mode & S_ISVTX) &&
        prepare(base + "/.Trash/" + uid, true))
        return TrashFolder{base + "/.Trash/" + uid, top};
    if (prepare(base + "/.Trash-" + uid, true)) return TrashFolder{base + "/.Trash-" + uid, top};
    return std::nullopt;
}

// Works byte by byte, so "a b" gives "a%20b" and a two-byte UTF-8 letter gives two escapes. The
// bytes must be unsigned, or c >> 4 could be a negative index into hex.
std::string percentEncoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

std::string homeTrashFolder() {
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (data.isEmpty() ? QDir::homePath().toStdString() + "/.local/share" : data.toStdString()) +
           "/Trash";
}

std::optional<std::string> moveToTrash(const std::string& path, FileSystem& fs) {
    struct stat st {};
    // lstat lets a link whose target is gone be trashed too; the link itself is what moves.
    if (path.empty() || path[0] != '/' || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    std::optional<TrashFolder> trash = trashFor(path);
    if (!trash) return std::nullopt;
    // Under topdir "/media/disk", "/media/disk/a/b.md" is recorded as "a/b.md"; the extra 1 skips
    // the slash, which topdir "/" already contains.
    std::string recorded = trash->topdir.empty()  ? path
                           : trash->topdir == "/" ? path.substr(1)
                                                  : path.substr(trash->topdir.size() + 1);
    std::string info =
        "[Trash Info]\nPath=" + percentEncoded(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    std::string name(lastPathComponent(path));
    // Tries "b.md", then "b.md.2", "b.md.3" and so on up to 9999.
    for (int n = 1; n < 10'000; ++n) {
        std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        std::string infoPath = trash->folder + "/info/" + candidate + ".trashinfo";
        // The info file claims the name first, so two trashings never pick the same one.
        int error = fs.createNew(infoPath, info);
        if (error == EEXIST) continue;
        if (error != 0) return std::nullopt;
        std::string target = trash->folder + "/files/" + candidate;
        error = fs.renameNoReplace(path, target);
        if (error == 0) return target;
        // The claim is withdrawn so no record stays without its file. EEXIST means "files" holds
        // that name without a record, so the next number is tried; another error would meet each
        // name alike.
        fs.removeFile(infoPath);
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool restoreFromTrash(const std::string& trashed, const std::string& path, FileSystem& fs) {
    if (fs.renameNoReplace(trashed, path) != 0) return false;
    // "T/files/b.md.2" leads to "T" and so to "T/info/b.md.2.trashinfo". The record goes only
    // after the rename succeeded, so a failed restore leaves the trashed file with its record.
    std::string trash = parentPath(parentPath(trashed));
    fs.removeFile(trash + "/info/" + std::string(lastPathComponent(trashed)) + ".trashinfo");
    return true;
}

} // namespace tarlo
