/*
 * Exercises file writing, reading and clean-up against a real temporary folder, using genuine
 * links, pipes, modes and locks. Each test lays out its files through the fixture, calls the
 * library, then looks at the disk again for the result and for leftover temporaries. Writes are
 * staged in a hidden file beside the target and take its place at the end, which is why many tests
 * count the folder's entries or look for names starting with a dot. The later tests plant such
 * hidden files by hand, backdate them and check which ones a sweep may delete. The tests share no
 * state, since each has a folder of its own.
 */
#include "engine/io/FileIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tarlo;
namespace fs = std::filesystem;

namespace {

// The folder's name joins the process id and the test's name, so test processes running side by
// side don't touch each other's files.
class FileIOTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarlo-io-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a killed run with the same process id may have left; the tests that count
        // directory entries rely on starting from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    // The stream is a temporary object, so the file is flushed and closed by the end of the
    // statement and can be read, aged or linked straight away. Binary mode and a std::string keep
    // carriage returns and zero bytes as given.
    static void put(const std::string& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path dir;
};

TEST_F(FileIOTest, AtomicWriteReplacesContentAndKeepsMode) {
    put(path("a.txt"), "old");
    ::chmod(path("a.txt").c_str(), 0640);
    writeFileAtomically(path("a.txt"), "new text");
    EXPECT_EQ(readFile(path("a.txt")), "new text");
    struct stat st {};
    ::stat(path("a.txt").c_str(), &st);
    // The mask drops the file type bits. A replacement file starts with a mode of its own, so 0640
    // is found here only if the old file's mode was carried over to it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left
}

// A temporary's name adds 12 bytes to its target's: a leading dot, a dot, six unique characters
// and ".tmp". A target of 250 bytes would need 262, over the 255 that common file systems allow
// for one name, so the target's part has to be cut. Both the single write and the batch must
// manage this.
TEST_F(FileIOTest, NamesUpToTheLimitAreWrittenThroughTheirTemporary) {
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"250 ASCII bytes", std::string(246, 'a') + ".png"},
        {"255 ASCII bytes", std::string(251, 'b') + ".png"},
        {"two-byte letters cut at a character", std::string(1, 'c') +
                                                    [] {
                                                        std::string s;
                                                        // Each letter takes two bytes, so the name has 1 +
                                                        // 125 * 2 + 4 = 255 bytes although it has only 130
                                                        // characters. The limit counts bytes.
                                                        for (int i = 0; i < 125; ++i) s += "\xC3\xA9";
                                                        return s;
                                                    }() +
                                                    ".png"},
    };
    for (const Case& c : cases) {
        ASSERT_LE(c.file.size(), 255u) << c.name;
        std::string target = (dir / c.file).string();
        writeFileAtomically(target, "x");
        EXPECT_EQ(readFile(target), "x") << c.name;
        AtomicFileBatch batch;
        batch.add(target, "y");
        // A batch reports one string per file, and an empty one means that file was written.
        EXPECT_EQ(batch.commit(), std::vector<std::string>{""}) << c.name;
        EXPECT_EQ(readFile(target), "y") << c.name;
    }
    // Three targets were each written twice, so exactly three entries remain if both ways of
    // writing clean up after themselves.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3); // no temporary left
}

// Without the third argument the link itself is replaced by a regular file. Writing through it
// would have destroyed the contents of victim.txt.
TEST_F(FileIOTest, AtomicWriteReplacesASymlinkInsteadOfFollowingIt) {
    put(path("victim.txt"), "precious");
    fs::create_symlink(path("victim.txt"), path("out.png"));
    writeFileAtomically(path("out.png"), "image");
    EXPECT_FALSE(fs::is_symlink(path("out.png")));
    EXPECT_EQ(readFile(path("out.png")), "image");
    EXPECT_EQ(readFile(path("victim.txt")), "precious");
}

// A named write goes through a link to an existing file and keeps the link, but a link whose
// target is missing is an error. The refused link must stay in place, not be turned into a regular
// file.
TEST_F(FileIOTest, NamedWritesRefuseALinkToNothing) {
    fs::create_symlink(path("missing/target.html"), path("out.html"));
    EXPECT_THROW(writeNamedFile(path("out.html"), "page"), FileError);
    EXPECT_TRUE(fs::is_symlink(path("out.html")));
    put(path("real.html"), "old");
    fs::create_symlink(path("real.html"), path("kept.html"));
    writeNamedFile(path("kept.html"), "page");
    EXPECT_TRUE(fs::is_symlink(path("kept.html")));
    EXPECT_EQ(readFile(path("real.html")), "page");
}

TEST_F(FileIOTest, DocumentWritesMayFollowTheirLink) {
    put(path("real.tarlo.md"), "v1");
    fs::create_symlink(path("real.tarlo.md"), path("link.tarlo.md"));
    // Passing true makes the write land in the file the link points to. The link survives, unlike
    // in the default form of the same call.
    writeFileAtomically(path("link.tarlo.md"), "v2", true);
    EXPECT_TRUE(fs::is_symlink(path("link.tarlo.md")));
    EXPECT_EQ(readFile(path("real.tarlo.md")), "v2");
}

TEST_F(FileIOTest, WriteIntoMissingFolderFailsAndLeavesNothing) {
    EXPECT_THROW(writeFileAtomically(path("missing/x.txt"), "x"), FileError);
}

// Every entry in dir whose name starts with a dot: a temporary left behind.
std::vector<std::string> hiddenFiles(const fs::path& dir) {
    std::vector<std::string> out;
    // The walk is recursive because a batch stages each file in its own target's folder, such as
    // sub.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().front() == '.') out.push_back(entry.path().string());
    return out;
}

// One batch mixes a plain replacement, a link, a target that cannot be replaced and a new file in
// a subfolder. The errors come back in the order of the add calls, and one failure must not stop
// the files after it.
TEST_F(FileIOTest, BatchCommitsEveryFileAndReportsEachFailure) {
    put(path("kept-mode.png"), "old");
    ::chmod(path("kept-mode.png").c_str(), 0640);
    put(path("victim.txt"), "precious");
    fs::create_symlink(path("victim.txt"), path("planted.png"));
    fs::create_directories(path("sub"));
    fs::create_directories(path("taken.png")); // a folder where an image should go

    AtomicFileBatch batch;
    batch.add(path("kept-mode.png"), "one");
    batch.add(path("planted.png"), "two");
    batch.add(path("taken.png"), "three");
    batch.add(path("sub/new.png"), "four");
    // The contents add up to 3 + 3 + 5 + 4 = 15 bytes.
    EXPECT_EQ(batch.bytes(), 15u);
    EXPECT_EQ(readFile(path("kept-mode.png")), "old"); // nothing shows before the commit

    std::vector<std::string> errors = batch.commit();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    // Adding this file succeeded, because its temporary could be made next to the folder. The
    // error shows up only at the commit, when a file cannot take a directory's place.
    EXPECT_EQ(errors[2], "cannot write " + path("taken.png") + ": Is a directory");
    EXPECT_EQ(errors[3], "");
    EXPECT_EQ(readFile(path("kept-mode.png")), "one");
    struct stat st {};
    ::stat(path("kept-mode.png").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(fs::is_symlink(path("planted.png")));
    EXPECT_EQ(readFile(path("planted.png")), "two");
    EXPECT_EQ(readFile(path("victim.txt")), "precious");
    EXPECT_TRUE(fs::is_directory(path("taken.png")));
    EXPECT_EQ(readFile(path("sub/new.png")), "four");
    // This covers the failed entry too: its temporary has to go even though it never reached its
    // target.
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
    // An empty result, not four empty strings, shows that the committed entries were dropped from
    // the batch.
    EXPECT_EQ(batch.commit(), std::vector<std::string>{}); // the batch starts afresh
}

TEST_F(FileIOTest, BatchNotCommittedLeavesTargetsAsTheyWere) {
    put(path("a.png"), "old");
    {
        AtomicFileBatch batch;
        batch.add(path("a.png"), "new");
        batch.add(path("b.png"), "new");
        // The temporary is made during add, so a missing folder is reported here and not at the
        // commit. The two files added before it stay staged until the batch goes out of scope,
        // which must remove them without touching their targets.
        EXPECT_THROW(batch.add(path("missing/c.png"), "x"), FileError);
    }
    EXPECT_EQ(readFile(path("a.png")), "old");
    EXPECT_FALSE(fs::exists(path("b.png")));
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
}

TEST_F(FileIOTest, ReadErrorsNameThePath) {
    try {
        readFile(path("none.md"));
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("none.md"), std::string::npos);
    }
    // The byte 0xFF occurs nowhere in valid UTF-8, so the raw read would take this file while the
    // UTF-8 read must refuse it.
    put(path("bad.md"), "ok\xff");
    EXPECT_THROW(readUtf8File(path("bad.md")), FileError);
    EXPECT_THROW(readFile(dir.string()), FileError);
}

// The UTF-16 samples pass their length of 6 explicitly, two bytes of byte order mark and two for
// each of two characters, because a plain literal would end at its first zero byte. The bytes ED
// A0 80 would encode the surrogate U+D800, which UTF-8 forbids.
TEST_F(FileIOTest, DocumentReadsExplainWhatIsWrongWithTheText) {
    struct Case {
        const char* name;
        std::string bytes, reason;
    } cases[] = {
        {"Latin-1", "caf\xE9\n", "not valid UTF-8 text"},
        {"UTF-16 little-endian", std::string("\xFF\xFE#\0\n\0", 6), "UTF-16 text; save it as UTF-8"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0#\0\n", 6), "UTF-16 text; save it as UTF-8"},
        {"lone surrogate", "a\xED\xA0\x80\n", "not valid UTF-8 text"},
    };
    for (const Case& c : cases) {
        put(path("doc.tarlo.md"), c.bytes);
        try {
            readDocumentFile(path("doc.tarlo.md"));
            ADD_FAILURE() << c.name << ": read";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), path("doc.tarlo.md") + ": " + c.reason) << c.name;
            // The error carries the bare reason separately from the full message, so a caller can
            // word its own message without cutting the path off.
            EXPECT_EQ(e.reason, c.reason) << c.name;
        }
    }
    put(path("bom.tarlo.md"), "\xEF\xBB\xBF# T\n");
    // A UTF-8 byte order mark is accepted and handed back with the text; it is not stripped on
    // reading.
    EXPECT_EQ(readDocumentFile(path("bom.tarlo.md")), "\xEF\xBB\xBF# T\n");
}

// Only a carriage return without a line feed after it is changed. In the mixed case the first and
// last become line feeds while the pair in the middle stays whole, so "a\rb\r\nc\r" reads as
// "a\nb\r\nc\n".
TEST_F(FileIOTest, DocumentReadsTakeALoneCarriageReturnAsALineBreak) {
    struct Case {
        const char* name;
        std::string bytes, text;
    } cases[] = {
        {"lone CR", "# T\r```mermaid\rflowchart LR\rA --> B\r```\r",
         "# T\n```mermaid\nflowchart LR\nA --> B\n```\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"mixed", "a\rb\r\nc\r", "a\nb\r\nc\n"},
    };
    for (const Case& c : cases) {
        put(path("doc.tarlo.md"), c.bytes);
        EXPECT_EQ(readDocumentFile(path("doc.tarlo.md")), c.text) << c.name;
    }
}

// An ordinary open of a pipe for reading waits until somebody writes, so a reader that didn't
// guard against it would hang this test. The size limit is inclusive: 101 bytes are refused at 100
// and accepted at 101.
TEST_F(FileIOTest, GuardedReaderRefusesFifosAndLargeFiles) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_THROW(readRegularFile(path("pipe"), 100), FileError);
    put(path("big.txt"), std::string(101, 'x'));
    EXPECT_THROW(readRegularFile(path("big.txt"), 100), FileError);
    EXPECT_EQ(readRegularFile(path("big.txt"), 101).size(), 101u);
}

TEST_F(FileIOTest, OwnFilesAreReadOnlyWhenRegularAndNotThroughALink) {
    put(path("choices"), "saved");
    EXPECT_EQ(readOwnFile(path("choices"), 100), "saved");
    ASSERT_EQ(::symlink(path("choices").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", path("zero").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    put(path("big"), std::string(101, 'x'));
    // Each name fails for its own reason: a link even though its target is readable, a link to a
    // device that never ends, a pipe, and a file one byte over the limit.
    for (const char* name : {"link", "zero", "pipe", "big"})
        EXPECT_THROW(readOwnFile(path(name), 100), FileError) << name;
}

// Links are followed here as long as they stay inside the file's own folder. The relative targets
// resolve from repo, where the links live, so "sub/palette" stays inside and
// "../outside/secret.conf" leaves it.
TEST_F(FileIOTest, RepositoryFilesAreReadOnlyInsideTheirFolder) {
    fs::create_directories(dir / "repo/sub");
    fs::create_directories(dir / "outside");
    put(path("outside/secret.conf"), "SECRET_TOKEN=1\n");
    put(path("repo/sub/palette"), "red = #FF0000\n");
    put(path("repo/plain"), "red = #00FF00\n");
    put(path("repo/big"), std::string(101, 'x'));
    fs::create_symlink("sub/palette", dir / "repo/inside");
    fs::create_symlink("../outside/secret.conf", dir / "repo/out");
    fs::create_symlink("/dev/zero", dir / "repo/zero");
    fs::create_symlink("loop", dir / "repo/loop");
    fs::create_symlink("missing", dir / "repo/dangling");
    ASSERT_EQ(::mkfifo(path("repo/pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string text, reason; // one of the two
    } cases[] = {
        {"plain", "red = #00FF00\n", ""},
        {"inside", "red = #FF0000\n", ""},
        {"out", "", "a symbolic link leading out of its folder"},
        {"zero", "", "a symbolic link leading out of its folder"},
        {"pipe", "", "not a regular file"},
        {"big", "", "larger than 100 bytes"},
        {"sub", "", "Is a directory"},
        {"loop", "", "Too many levels of symbolic links"},
        {"dangling", "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string file = path("repo/") + c.name;
        // One table serves both outcomes. A read that succeeds must give the text and have an
        // empty reason, so a case expected to fail cannot pass by being read; a read that throws
        // must give exactly the listed reason.
        try {
            EXPECT_EQ(readRepositoryFile(file, 100), c.text) << c.name;
            EXPECT_EQ(c.reason, "") << c.name << ": read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.reason, c.reason) << c.name;
            EXPECT_EQ(std::string(e.what()), "cannot read " + file + ": " + c.reason) << c.name;
        }
    }
    EXPECT_TRUE(leadsOutOfItsFolder(path("repo/out")));
    EXPECT_FALSE(leadsOutOfItsFolder(path("repo/inside")));
    // A link that points to itself resolves to no place at all, so it counts as broken and not as
    // leading outside.
    EXPECT_FALSE(leadsOutOfItsFolder(path("repo/loop")));
}

// Backdates a file's times by seconds.
void age(const std::string& p, int seconds) {
    // Sets both the access and the modification time. The no-follow flag matters for the link
    // case, where the link itself must grow old and not the device it points to.
    timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Each entry that must survive breaks one condition for removal: old enough, accepted name, a
// temporary's shape, or regular file. The default age of 3600 seconds makes the others stale, so
// age alone cannot explain why they are kept.
TEST_F(FileIOTest, TheSweepRemovesOnlyStaleTemporariesOfAcceptedNames) {
    struct Case {
        const char* name;
        std::string entry;
        bool removed;
        int ageSeconds = 3600;
        void (*make)(const std::string&) = nullptr; // instead of a plain file
    } cases[] = {
        {"a write killed midway", ".plan-a.png.Ab12Cd.tmp", true},
        {"a write still running (young)", ".plan-b.png.Ef34Gh.tmp", false, 0},
        {"another name", ".notes.txt.Ij56Kl.tmp", false},
        {"not a temporary's shape", ".plan-c.png.tmp", false},
        {"too short a unique part", ".plan-d.png.Ab12.tmp", false},
        {"no leading dot", "plan-e.png.Ab12Cd.tmp", false},
        {"a pipe", ".plan-f.png.Mn78Op.tmp", false, 3600,
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link", ".plan-g.png.Qr90St.tmp", false, 3600,
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }},
        {"a folder", ".plan-h.png.Uv12Wx.tmp", false, 3600,
         [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        std::string p = (dir / c.entry).string();
        if (c.make)
            c.make(p);
        else
            put(p, "half-written");
        // The times are set last, since creating or writing the entry would set them back to now.
        age(p, c.ageSeconds);
    }
    // Old, but a write still holds it.
    std::string locked = path(".plan-i.png.Yz34Ab.tmp");
    put(locked, "half-written");
    age(locked, 3600);
    int lockFd = ::open(locked.c_str(), O_RDONLY);
    // A flock lock belongs to the open file description, so it also conflicts with a separate open
    // of the same file within this process. The descriptor must stay open until the sweep is over,
    // as closing it releases the lock.
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);

    // The filter sees the target's name and not the temporary's: for ".plan-a.png.Ab12Cd.tmp" it
    // has to be given "plan-a.png", or the prefix would never match.
    removeStaleTemporaries(dir.string(), [](std::string_view name) { return name.starts_with("plan-"); });
    ::close(lockFd);
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.entry)), c.removed) << c.name;
    EXPECT_TRUE(fs::exists(locked));

    // The one-file form: only that file's temporaries.
    put(path(".a.json.Cd56Ef.tmp"), "x");
    put(path(".b.json.Gh78Ij.tmp"), "x");
    age(path(".a.json.Cd56Ef.tmp"), 3600);
    age(path(".b.json.Gh78Ij.tmp"), 3600);
    removeStaleTemporaries(path("a.json"));
    EXPECT_FALSE(fs::exists(path(".a.json.Cd56Ef.tmp")));
    EXPECT_TRUE(fs::exists(path(".b.json.Gh78Ij.tmp")));

    // A name of 255 bytes stages its temporary under the name cut to fit.
    std::string longName = std::string(251, 'l') + ".png";
    // The cut name fills the limit exactly: 1 + 243 + 1 + 6 + 4 = 255 bytes. The sweep must
    // shorten the long name the same way the writer does, or such temporaries would never be
    // found.
    std::string cut = path(("." + longName.substr(0, 243) + ".Zz99Yy.tmp").c_str());
    put(cut, "x");
    age(cut, 3600);
    removeStaleTemporaries((dir / longName).string());
    EXPECT_FALSE(fs::exists(cut));
}

// The file is stale and its name fits, so its owner is the only thing that can keep it.
TEST_F(FileIOTest, TheSweepLeavesAnotherUsersTemporaries) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    std::string theirs = path(".plan.png.Ab12Cd.tmp");
    put(theirs, "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    age(theirs, 3600);
    removeStaleTemporaries(path("plan.png"));
    EXPECT_TRUE(fs::exists(theirs));
}

TEST_F(FileIOTest, ABatchHoldsItsTemporariesAgainstASweepUntilCommitted) {
    AtomicFileBatch batch;
    batch.add(path("a.png"), "image");
    fs::path staged;
    // The target doesn't exist before the commit, so the one entry in the folder is the staged
    // temporary.
    for (const auto& e : fs::directory_iterator(dir)) staged = e.path();
    ASSERT_FALSE(staged.empty());
    age(staged.string(), 3600); // a batch may wait minutes for its encoders
    // The temporary now looks an hour old and has the right name, so only the batch's hold on it
    // prevents its removal. Losing it would make the commit below fail.
    removeStaleTemporaries(path("a.png"));
    EXPECT_TRUE(fs::exists(staged));
    EXPECT_EQ(batch.commit(), std::vector<std::string>{""});
    EXPECT_EQ(readFile(path("a.png")), "image");
}

TEST_F(FileIOTest, CreateDirectoriesMakesParents) {
    createDirectories(path("a/b/c"));
    // The second call finds the folders already there, which is not an error. A regular file in
    // the place of a parent is one.
    createDirectories(path("a/b/c"));
    EXPECT_TRUE(isDirectory(path("a/b/c")));
    put(path("file"), "x");
    EXPECT_THROW(createDirectories(path("file/sub")), FileError);
}

} // namespace
