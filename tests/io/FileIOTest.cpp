#include "engine/io/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tarlo;
namespace fs = std::filesystem;

namespace {

class FileIOTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarlo-io-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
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
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left
}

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
        EXPECT_EQ(batch.commit(), std::vector<std::string>{""}) << c.name;
        EXPECT_EQ(readFile(target), "y") << c.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3); // no temporary left
}

TEST_F(FileIOTest, AtomicWriteReplacesASymlinkInsteadOfFollowingIt) {
    put(path("victim.txt"), "precious");
    fs::create_symlink(path("victim.txt"), path("out.png"));
    writeFileAtomically(path("out.png"), "image");
    EXPECT_FALSE(fs::is_symlink(path("out.png")));
    EXPECT_EQ(readFile(path("out.png")), "image");
    EXPECT_EQ(readFile(path("victim.txt")), "precious");
}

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
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().front() == '.') out.push_back(entry.path().string());
    return out;
}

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
    EXPECT_EQ(batch.bytes(), 15u);
    EXPECT_EQ(readFile(path("kept-mode.png")), "old"); // nothing shows before the commit

    std::vector<std::string> errors = batch.commit();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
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
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
    EXPECT_EQ(batch.commit(), std::vector<std::string>{}); // the batch starts afresh
}

TEST_F(FileIOTest, BatchNotCommittedLeavesTargetsAsTheyWere) {
    put(path("a.png"), "old");
    {
        AtomicFileBatch batch;
        batch.add(path("a.png"), "new");
        batch.add(path("b.png"), "new");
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
    put(path("bad.md"), "ok\xff");
    EXPECT_THROW(readUtf8File(path("bad.md")), FileError);
    EXPECT_THROW(readFile(dir.string()), FileError);
}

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
            EXPECT_EQ(e.reason, c.reason) << c.name;
        }
    }
    put(path("bom.tarlo.md"), "\xEF\xBB\xBF# T\n");
    EXPECT_EQ(readDocumentFile(path("bom.tarlo.md")), "\xEF\xBB\xBF# T\n");
}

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

TEST_F(FileIOTest, GuardedReaderRefusesFifosAndLargeFiles) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_THROW(readRegularFile(path("pipe"), 100), FileError);
    put(path("big.txt"), std::string(101, 'x'));
    EXPECT_THROW(readRegularFile(path("big.txt"), 100), FileError);
    EXPECT_EQ(readRegularFile(path("big.txt"), 101).size(), 101u);
}

TEST_F(FileIOTest, CreateDirectoriesMakesParents) {
    createDirectories(path("a/b/c"));
    createDirectories(path("a/b/c"));
    EXPECT_TRUE(isDirectory(path("a/b/c")));
    put(path("file"), "x");
    EXPECT_THROW(createDirectories(path("file/sub")), FileError);
}

} // namespace
