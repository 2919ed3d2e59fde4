#include "engine/io/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(FileIOTest, AtomicWriteReplacesASymlinkInsteadOfFollowingIt) {
    put(path("victim.txt"), "precious");
    fs::create_symlink(path("victim.txt"), path("out.png"));
    writeFileAtomically(path("out.png"), "image");
    EXPECT_FALSE(fs::is_symlink(path("out.png")));
    EXPECT_EQ(readFile(path("out.png")), "image");
    EXPECT_EQ(readFile(path("victim.txt")), "precious");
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
