#pragma once
// File reading and writing shared by the tool and the app: whole-file reads with clear errors,
// a guarded reader for files that documents name, and atomic writes.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// A file-system failure; the message names the path and the system's reason.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
    FileError(const std::string& message, std::string why)
        : std::runtime_error(message), reason(std::move(why)) {}
    std::string reason; // the cause alone, without the path; empty when not kept apart
    int error = 0;      // the system's error number, where one refused
};

// The largest document the tool reads.
inline constexpr size_t kMaxDocumentBytes = size_t{64} << 20;

// Folder names a workspace never scans nor watches and `lint` of a folder never walks (build
// output, dependencies, caches; exact case); names starting with "." are skipped too.
bool isSkippedFolderName(std::string_view name);

// The whole file as bytes.
std::string readFile(const std::string& path);
// The whole file as UTF-8 text; invalid UTF-8 is an error.
std::string readUtf8File(const std::string& path);
// Reads a file that a document names: regular files only (no FIFOs or devices) and at most
// maxBytes, so a hostile reference cannot block or exhaust memory.
std::string readRegularFile(const std::string& path, size_t maxBytes);
// Reads a file that a repository holds or a document names, the one way every such read goes:
// a regular file (no FIFO or device), opened without blocking, at most maxBytes, never through a
// link leading out of the folder that holds its name, and, when usersOwn is set, only a file of
// this user. A refusal throws FileError whose reason says why ("not a regular file").
std::string readRepositoryFile(const std::string& path, size_t maxBytes, bool usersOwn = false);
// Whether path, links followed, names a place outside the folder that holds its name (a link
// aimed elsewhere). False for a path that cannot be resolved.
bool leadsOutOfItsFolder(const std::string& path);
// The work tree of the git repository holding folder (the nearest folder at or above it, links
// resolved, with a ".git" entry), else folder itself: what an output made from a document in
// folder may carry files from.
std::string repositoryFolder(const std::string& folder);
// Whether path, links resolved as far as it exists, lies outside folder.
bool liesOutside(const std::string& path, const std::string& folder);
// Reads a file the program keeps for itself (a cache) as readRegularFile does, opened once and
// not through a link: something put in its place cannot make the read block, run on or wander.
std::string readOwnFile(const std::string& path, size_t maxBytes);
// Reads a document the user named: a regular file of at most kMaxDocumentBytes of UTF-8 text,
// so a device, a FIFO or a huge file fails at once ("PATH: not a regular file").
// A lone carriage return reads as a line feed; CR LF pairs are kept.
std::string readDocumentFile(const std::string& path);
// The same checks, the bytes exactly as stored: for whoever writes the file back.
std::string readDocumentBytes(const std::string& path);
// Text with every lone carriage return turned into a line feed (same length, same offsets).
std::string withLoneCarriageReturnsAsLineFeeds(std::string text);

// Writes through a temporary file in the same folder, then renames it over the target,
// keeping an existing file's mode. A symbolic link at the target is replaced, not followed,
// unless followLink is set (documents, whose link the user made on purpose).
void writeFileAtomically(const std::string& path, std::string_view bytes, bool followLink = false);

// Removes from folder what the writers here and the document writer staged for a file whose name
// isTarget accepts and never renamed into place (a process killed mid-write): only temporaries of
// theirs (".<name>.XXXXXX.tmp"), regular files of this user, older than a minute and not locked
// by a write still running.
void removeStaleTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view name)>& isTarget);
// The same for the one file at path.
void removeStaleTemporaries(const std::string& path);
// The part of a temporary's name taken from the target's name: all of it, or as much as keeps
// the temporary's name within the file system's limit.
std::string temporaryBase(std::string_view name);

// Writes many files atomically for about the cost of one: add() writes each to a temporary file
// beside its target; commit() syncs them all at once, renames each over its target (a link there
// is replaced, not followed) and syncs each folder once. A target is never left half-written;
// temporaries not committed are removed.
class AtomicFileBatch {
  public:
    AtomicFileBatch();
    ~AtomicFileBatch();
    AtomicFileBatch(const AtomicFileBatch&) = delete;
    AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;
    // Throws FileError when the temporary cannot be written; nothing is staged then.
    void add(const std::string& path, std::string_view bytes);
    size_t size() const { return staged_.size(); }
    size_t bytes() const { return stagedBytes_; }
    // One entry per file added, in order: empty when it was written, else why not.
    std::vector<std::string> commit();

  private:
    struct Staged;
    std::vector<std::unique_ptr<Staged>> staged_;
    size_t stagedBytes_ = 0;
};

// Writes a file the user named: one that exists and is not a regular file (a device, a FIFO,
// a terminal) is opened and written through, never replaced; otherwise, links followed, the
// file is written atomically. A link to a missing file is refused, never replaced.
void writeNamedFile(const std::string& path, std::string_view bytes);
// Whether both paths exist and name the same file (device and inode), links followed.
bool isSameFile(const std::string& a, const std::string& b);

// Creates a folder and its missing parents; an existing folder is fine.
void createDirectories(const std::string& path);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

} // namespace tarlo
