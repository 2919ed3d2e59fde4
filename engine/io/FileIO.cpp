#include "engine/io/FileIO.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarlo {

bool isSkippedFolderName(std::string_view name) {
    static constexpr std::array<std::string_view, 15> skipped = {
        "node_modules", ".build", "DerivedData", "Pods", "vendor",      ".venv", "venv", "dist",
        "build",        ".next",  "target",      ".git", "__pycache__", "bin",   "obj"};
    return (!name.empty() && name[0] == '.') ||
           std::find(skipped.begin(), skipped.end(), name) != skipped.end();
}

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " " + path + ": " + std::strerror(error));
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

void writeAll(int fd, const std::string& path, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        done += static_cast<size_t>(n);
    }
}

std::string readAll(int fd, const std::string& path, size_t maxBytes) {
    std::string out;
    // A regular file's size is known: growing by doubling would hold up to twice a large
    // document, and its old copy besides, while reading.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(std::min(static_cast<size_t>(st.st_size) + 1, maxBytes));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path, errno);
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > maxBytes)
            throw FileError("cannot read " + path + ": file is larger than " + std::to_string(maxBytes) +
                            " bytes");
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string readGuarded(const std::string& path, size_t maxBytes, bool regularOnly, bool followLink = true) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    const int flags =
        O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK | O_NOCTTY : 0) | (followLink ? 0 : O_NOFOLLOW);
    Descriptor fd(::open(path.c_str(), flags));
    // A save holds the file's lease for a moment: a non-blocking open is refused until it ends.
    for (int tries = 0; fd.get() < 0 && errno == EWOULDBLOCK && tries < 2000; ++tries) {
        ::usleep(1000);
        fd.reset(::open(path.c_str(), flags));
    }
    if (fd.get() < 0) fail("cannot read", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("cannot read", path, errno);
    if (S_ISDIR(st.st_mode)) fail("cannot read", path, EISDIR);
    if (regularOnly && !S_ISREG(st.st_mode)) throw FileError("cannot read " + path + ": not a regular file");
    if (regularOnly) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return readAll(fd.get(), path, maxBytes);
}

} // namespace

std::string readFile(const std::string& path) {
    return readGuarded(path, std::string().max_size(), false);
}

std::string readUtf8File(const std::string& path) {
    std::string bytes = readFile(path);
    if (!isValidUtf8(bytes)) throw FileError("cannot read " + path + ": the file is not valid UTF-8 text");
    return bytes;
}

std::string readRegularFile(const std::string& path, size_t maxBytes) {
    return readGuarded(path, maxBytes, true);
}

namespace {

namespace fs = std::filesystem;

// Whether path's real place lies inside the real folder that holds its name; none, with the
// cause in error, when either cannot be resolved (missing, a link loop, no permission).
std::optional<bool> insideItsFolder(const std::string& path, fs::path& real, std::error_code& error) {
    real = fs::canonical(path, error);
    if (error) return std::nullopt;
    fs::path parent = fs::path(path).parent_path();
    fs::path folder = fs::canonical(parent.empty() ? fs::path(".") : parent, error);
    if (error) return std::nullopt;
    std::string inside = folder.string();
    if (!inside.ends_with('/')) inside += '/';
    return real.string().starts_with(inside);
}

std::string sizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (size_t{1} << 10) && bytes % (size_t{1} << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

bool leadsOutOfItsFolder(const std::string& path) {
    fs::path real;
    std::error_code error;
    return insideItsFolder(path, real, error) == false;
}

std::string readRepositoryFile(const std::string& path, size_t maxBytes, bool usersOwn) {
    auto refuse = [&](const std::string& why) -> void {
        throw FileError("cannot read " + path + ": " + why, why);
    };
    fs::path real;
    std::error_code error;
    std::optional<bool> inside = insideItsFolder(path, real, error);
    if (!inside) refuse(error.message());
    if (!*inside) refuse("a symbolic link leading out of its folder");
    // The resolved place is opened without following a link, so nothing put there since can
    // redirect the read; O_NONBLOCK keeps a FIFO from blocking the open.
    Descriptor fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (fd.get() < 0) refuse(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) refuse(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) refuse(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) refuse("not a regular file");
    if (usersOwn && st.st_uid != ::geteuid()) refuse("owned by another user");
    if (static_cast<uint64_t>(st.st_size) > maxBytes) refuse("larger than " + sizeText(maxBytes));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    try {
        // The size is checked again while reading: the file may grow after the check.
        return readAll(fd.get(), path, maxBytes);
    } catch (const FileError& e) {
        refuse(std::string(e.what()).substr(("cannot read " + path + ": ").size()));
    }
    return {};
}

std::string repositoryFolder(const std::string& folder) {
    std::error_code error;
    fs::path start = fs::canonical(folder, error);
    if (error) start = fs::absolute(folder, error).lexically_normal();
    for (fs::path at = start;; at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at / ".git", error))) return at.string();
        if (at == at.parent_path()) break;
    }
    return start.string();
}

bool liesOutside(const std::string& path, const std::string& folder) {
    // weakly_canonical: a missing file lies where its name puts it, so the answer does not hang
    // on which files happen to exist. What cannot be resolved counts as outside.
    std::error_code pathError, folderError;
    std::string real = fs::weakly_canonical(fs::absolute(path, pathError), pathError).string();
    std::string inside = fs::weakly_canonical(fs::absolute(folder, folderError), folderError).string();
    if (pathError || folderError || real.empty() || inside.empty()) return true;
    if (!inside.ends_with('/')) inside += '/';
    return !real.starts_with(inside);
}

std::string readOwnFile(const std::string& path, size_t maxBytes) {
    return readGuarded(path, maxBytes, true, false);
}

std::string readDocumentFile(const std::string& path) {
    return withLoneCarriageReturnsAsLineFeeds(readDocumentBytes(path));
}

// A lone carriage return ends a line, as in old Mac text; every reader splits at line feeds.
std::string withLoneCarriageReturnsAsLineFeeds(std::string text) {
    for (size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1))
        if (i + 1 == text.size() || text[i + 1] != '\n') text[i] = '\n';
    return text;
}

std::string readDocumentBytes(const std::string& path) {
    auto refuse = [&](std::string message, std::string reason, int error = 0) {
        FileError e(message, std::move(reason));
        e.error = error;
        throw e;
    };
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // The number tells a lease held for a moment (EWOULDBLOCK) from a lasting refusal.
    if (const int error = errno; fd.get() < 0)
        refuse("cannot read " + path + ": " + std::strerror(error), std::strerror(error), error);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        refuse("cannot read " + path + ": " + std::strerror(errno), std::strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse(path + ": not a regular file", "not a regular file");
    std::string tooLarge = "larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB";
    if (static_cast<uint64_t>(st.st_size) > kMaxDocumentBytes)
        refuse(path + " is too large (" + tooLarge + ")", tooLarge);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    try {
        // The size is checked again while reading: the file may grow after the check.
        bytes = readAll(fd.get(), path, kMaxDocumentBytes);
    } catch (const FileError& e) {
        refuse(e.what(), std::string(e.what()).substr(("cannot read " + path + ": ").size()));
    }
    if (!isValidUtf8(bytes)) {
        // Some editors save as UTF-16 with a byte-order mark; say so rather than only "invalid".
        bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
        std::string why = utf16 ? "UTF-16 text; save it as UTF-8" : "not valid UTF-8 text";
        refuse(path + ": " + why, why);
    }
    return bytes;
}

void writeNamedFile(const std::string& path, std::string_view bytes) {
    struct stat st {};
    // A link to nothing: writing would replace the link the user aimed at some place.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0 &&
        errno == ENOENT)
        throw FileError("cannot write " + path + ": it is a symbolic link to a missing file");
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // O_NONBLOCK: a FIFO nobody reads fails at once instead of hanging the tool.
        Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.get() < 0) fail("cannot write", path, errno);
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        writeAll(fd.get(), path, bytes);
        if (::close(fd.release()) != 0) fail("cannot write", path, errno);
        return;
    }
    writeFileAtomically(path, bytes, true);
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// Removes a temporary file unless it was renamed into place.
struct Temporary {
    std::string name;
    bool kept = false;
    Temporary() = default;
    explicit Temporary(std::string n) : name(std::move(n)) {}
    Temporary(Temporary&& o) noexcept : name(std::move(o.name)), kept(std::exchange(o.kept, true)) {}
    Temporary& operator=(Temporary&&) = delete;
    ~Temporary() {
        if (!kept) ::unlink(name.c_str());
    }
};

// A temporary is "." + the target's name + "." + six letters or digits + ".tmp". The name never
// ends in ".md", so watchers of documents ignore it. It is 12 bytes longer than the target's, so
// a long target name is cut (at a character) to keep it legal.
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kTemporaryUnique = 6;

} // namespace

std::string temporaryBase(std::string_view name) {
    constexpr size_t kNameMax = 255, kAdded = 12;
    std::string base(name);
    if (base.size() > kNameMax - kAdded) {
        base.resize(kNameMax - kAdded);
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) base.pop_back();
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0) base.pop_back();
    }
    return base;
}

namespace {

// The (possibly cut) target name of a temporary's entry name; none for any other name.
std::optional<std::string_view> temporaryTarget(std::string_view entry) {
    const size_t fixed = 1 + 1 + kTemporaryUnique + kTemporarySuffix.size();
    if (entry.size() <= fixed || entry[0] != '.' || !entry.ends_with(kTemporarySuffix)) return std::nullopt;
    std::string_view unique =
        entry.substr(entry.size() - kTemporarySuffix.size() - kTemporaryUnique, kTemporaryUnique);
    if (entry[entry.size() - fixed + 1] != '.' || !std::all_of(unique.begin(), unique.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    return entry.substr(1, entry.size() - fixed);
}

// Writes bytes to a new temporary file beside target with target's mode (or the umask's), and
// hands back its open descriptor, locked until closed so that no sweep takes it meanwhile; the
// caller syncs and renames it.
int stage(const std::filesystem::path& target, const std::string& path, std::string_view bytes,
          Temporary& temporary) {
    std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string tmpl = (folder / ("." + temporaryBase(target.filename().string()) + ".XXXXXX.tmp")).string();
    Descriptor fd(::mkstemps(tmpl.data(), static_cast<int>(kTemporarySuffix.size())));
    if (fd.get() < 0) fail("cannot write", path, errno);
    temporary.name = std::move(tmpl);
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    struct stat st {};
    mode_t mode = 0;
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0) fail("cannot write", path, errno);
    writeAll(fd.get(), path, bytes);
    return fd.release();
}

std::string folderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? "." : folder.string();
}

// A rename lasts only once its folder is synced; returns errno, or 0.
int syncFolder(const std::string& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() < 0 || ::fsync(fd.get()) != 0 ? errno : 0;
}

} // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, bool followLink) {
    std::filesystem::path target(path);
    if (followLink) {
        std::error_code ec;
        auto resolved = std::filesystem::canonical(target, ec);
        if (!ec) target = resolved;
    }
    Temporary temporary;
    Descriptor fd(stage(target, path, bytes, temporary));
    if (::fsync(fd.get()) != 0) fail("cannot write", path, errno);
    if (::close(fd.release()) != 0) fail("cannot write", path, errno);
    // rename replaces a symbolic link at the target itself; it never writes through it.
    if (::rename(temporary.name.c_str(), target.c_str()) != 0) fail("cannot write", path, errno);
    temporary.kept = true;
    if (int error = syncFolder(folderOf(target))) fail("cannot write", path, error);
}

void removeStaleTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view)>& isTarget) {
    // A write that does not get to finish leaves its temporary behind; older than this and
    // unlocked, it belongs to no write still running.
    constexpr std::chrono::seconds kStaleAge{60};
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir.get())) {
        std::optional<std::string_view> target = temporaryTarget(entry->d_name);
        if (!target || !isTarget(*target)) continue;
        std::string path = (folder.empty() ? "." : folder) + "/" + entry->d_name;
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {
        }, again{};
        // Ours alone: a regular file of this user, old, and not locked by a write in progress.
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
        if (now - modified < kStaleAge || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file we locked, not one put in its place since.
        if (::lstat(path.c_str(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino)
            ::unlink(path.c_str());
    }
}

void removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string base = temporaryBase(target.filename().string());
    removeStaleTemporaries(folderOf(target), [&](std::string_view name) { return name == base; });
}

struct AtomicFileBatch::Staged {
    std::string path;
    Temporary temporary;
    Descriptor fd{-1}; // open, and so locked, until committed
    std::string error;
};

AtomicFileBatch::AtomicFileBatch() = default;
AtomicFileBatch::~AtomicFileBatch() = default;

void AtomicFileBatch::add(const std::string& path, std::string_view bytes) {
    auto staged = std::make_unique<Staged>();
    staged->path = path;
    staged->fd.reset(stage(path, path, bytes, staged->temporary));
    staged_.push_back(std::move(staged));
    stagedBytes_ += bytes.size();
}

std::vector<std::string> AtomicFileBatch::commit() {
    std::vector<std::unique_ptr<Staged>> staged = std::move(staged_);
    staged_.clear();
    stagedBytes_ = 0;
    auto failed = [](Staged& s, int error) {
        s.error = "cannot write " + s.path + ": " + std::strerror(error);
    };
    // Concurrent syncs share the file system's journal commits, where one after another each
    // would wait for its own.
    std::atomic<size_t> next{0};
    auto syncSome = [&] {
        for (size_t i; (i = next++) < staged.size();) {
            Staged& s = *staged[i];
            if (::fdatasync(s.fd.get()) != 0) failed(s, errno);
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t t = 1; t < std::min<size_t>(staged.size(), 8); ++t) helpers.emplace_back(syncSome);
        syncSome();
    }
    std::set<std::string> folders;
    for (auto& s : staged) {
        if (!s->error.empty()) continue;
        if (::rename(s->temporary.name.c_str(), s->path.c_str()) != 0) {
            failed(*s, errno);
            continue;
        }
        s->temporary.kept = true;
        folders.insert(folderOf(s->path));
    }
    std::map<std::string, int> folderErrors;
    for (const std::string& folder : folders)
        if (int error = syncFolder(folder)) folderErrors[folder] = error;
    std::vector<std::string> errors;
    for (auto& s : staged) {
        if (s->error.empty() && !folderErrors.empty()) {
            auto it = folderErrors.find(folderOf(s->path));
            if (it != folderErrors.end()) failed(*s, it->second);
        }
        errors.push_back(std::move(s->error));
    }
    return errors;
}

void createDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec && !std::filesystem::is_directory(path))
        throw FileError("cannot create folder " + path + ": " + ec.message());
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace tarlo
