// Folders the tool cannot list, output folders reached through links, names that carry terminal
// control characters, every image format over documents of many diagrams, and what a run killed
// midway leaves for the next one to clear, run through the real binary.
#include "ToolRunner.h"

#include "engine/io/FileIO.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;
using tarlo::testing::runTool;
using tarlo::testing::ToolLimits;
using tarlo::testing::ToolRun;
namespace fs = std::filesystem;

namespace {

// The diagram's title ends up in the image name: plan.tarlo.md gives plan-overview.png. Tests
// below rely on that name, so a changed title must be changed there too.
const std::string kDoc = "# Plan\n\n```mermaid\n---\ntitle: Overview\n---\nflowchart LR\nA --> B\n```\n";

// Four diagrams of different kinds, each drawn large enough at scale 2 for Qt to split its
// conversions and fills into pieces.
const std::string kManyDiagrams = R"(# Plan

```mermaid
---
title: Overview
---
flowchart LR
  A[Collect the input files] --> B{Valid?}
  B -->|yes| C[Lay out every diagram]
  B -->|no| D[Report the first error]
  C --> E[(Write the images)]
  E --> F[Print one line per image]
```

```mermaid
sequenceDiagram
  participant U as User
  participant T as Tool
  participant E as Encoder
  U->>T: render plan.tarlo.md
  T->>E: encode image 1
  T->>E: encode image 2
  E-->>T: bytes
  T-->>U: rendered
```

```mermaid
classDiagram
  class Encoder {
    +format() string
    +encode(image) bytes
  }
  class Queue {
    +add(image)
    +finish()
  }
  Queue --> Encoder
```

```mermaid
pie title Time spent
  "Drawing" : 40
  "Encoding" : 45
  "Writing" : 15
```
)";
// Has to match the number of mermaid fences in kManyDiagrams, since one image is expected for
// each.
constexpr int kDiagrams = 4;

// Whether bytes are a whole image of the format: decoded where Qt reads the format, else their
// container's brand checked.
bool isImageOf(const std::string& format, const std::string& bytes) {
    // Both formats begin with a box: four bytes of size, "ftyp", then the four-byte brand at
    // offset 8. The size test comes first so that substr stays within the bytes.
    if (format == "heic" || format == "avif")
        return bytes.size() > 12 && bytes.substr(4, 4) == "ftyp" &&
               bytes.substr(8, 4) == (format == "heic" ? "heic" : "avif");
    QImage image = QImage::fromData(QByteArray::fromStdString(bytes));
    // The width test also turns down an image that decodes but is too small to hold one of these
    // diagrams.
    return !image.isNull() && image.width() > 100;
}

class FoldersAndNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path as well as the process id, so no two tests of this
        // fixture share a folder.
        dir = fs::temp_directory_path() / ("tarlo-folders-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A folder left without permissions could not be emptied, so owner rights are put back
        // first. Each folder is opened up before the iterator steps on and tries to enter it.
        // Links are passed over because changing permissions would follow them to their targets.
        // Errors go to ec and do not throw from the teardown.
        std::error_code ec;
        for (auto it =
                 fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory() && !it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Sets the time limit to 60 seconds whatever the caller passed, and keeps the other limits. A
    // run ended by a signal is reported here, so callers need to check only the status and the
    // text.
    ToolRun run(const std::vector<std::string>& args, ToolLimits limits = {}) {
        limits.seconds = 60;
        ToolRun r = runTool(args, dir, limits);
        EXPECT_EQ(r.signal, 0) << (r.hung ? "hung, " : "") << "killed after " << r.seconds
                               << " s of processor time; stderr: " << r.err;
        return r;
    }
    fs::path dir;
};

TEST_F(FoldersAndNamesTest, AFolderThatCannotBeListedIsNamedAndFails) {
    write("docs/good.tarlo.md", kDoc);
    write("docs/locked/hidden.tarlo.md", kDoc);
    // Opened to everyone because the tool runs below as another user, who has to list this folder
    // and write images under it.
    fs::permissions(dir / "docs", fs::perms::all);
    fs::permissions(dir / "docs/locked", fs::perms::none);
    std::string docs = (dir / "docs").string(), locked = (dir / "docs/locked").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string summary;
    } cases[] = {
        {"lint", {"lint", docs}, "tarlo lint: 1 error(s)"},
        {"render", {"render", docs}, "tarlo: rendered"},
        {"publish", {"publish", docs, "--dry-run"}, "nothing was published"},
    };
    for (const Case& c : cases) {
        // Root can list a folder whatever its permission bits say, so as root the locked folder
        // would be read and the case would prove nothing.
        ToolRun r = run(c.args, {.asNobody = true});
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("tarlo: cannot read folder " + locked), std::string::npos)
            << c.name << ": " << r.err;
        // The summary may come on either stream, so both are searched.
        EXPECT_NE((r.out + r.err).find(c.summary), std::string::npos) << c.name << ": " << r.out << r.err;
    }
}

TEST_F(FoldersAndNamesTest, TheDefaultFolderMayNotLeadOutOfTheDocumentsFolder) {
    write("repo/plan.tarlo.md", kDoc);
    fs::create_directories(dir / "Pictures");
    // The default output folder is itself a link here, and its target lies outside repo. The run
    // must fail and leave Pictures empty.
    fs::create_symlink(dir / "Pictures", dir / "repo/assets");
    ToolRun out = run({"render", (dir / "repo/plan.tarlo.md").string()});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.err.find("is a symbolic link leading out of the document's folder"), std::string::npos)
        << out.err;
    EXPECT_TRUE(fs::is_empty(dir / "Pictures"));

    fs::remove(dir / "repo/assets");
    fs::create_directories(dir / "repo/images");
    // The relative target is resolved from the link's own folder, so assets leads to repo/images
    // and stays inside. This link is accepted and the image lands in its target.
    fs::create_symlink("images", dir / "repo/assets");
    ToolRun in = run({"render", (dir / "repo/plan.tarlo.md").string()});
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_TRUE(fs::exists(dir / "repo/images/plan-overview.png"));
}

TEST_F(FoldersAndNamesTest, OneFolderReachedByTwoPathsKeepsEveryImage) {
    write("real/doc.tarlo.md", kDoc);
    // Both documents shorten to "doc" and have the same title, so both ask for doc-overview.png.
    // Their output folders differ in spelling but are one folder through the alias. Comparing
    // paths as text would miss that, and the second image would overwrite the first.
    write("real/doc.md", kDoc);
    fs::create_directory_symlink(dir / "real", dir / "alias");
    ToolRun r = run({"render", (dir / "real/doc.tarlo.md").string(), (dir / "alias/doc.md").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "real/assets/doc-overview.png"));
    EXPECT_TRUE(fs::exists(dir / "real/assets/doc-overview-2.png")) << r.out;
}

TEST_F(FoldersAndNamesTest, ControlCharactersInNamesAreShownEscaped) {
    // ESC followed by "]0;" starts a sequence that sets a terminal's title, and BEL ends it.
    // Printed raw, this file name would rename the user's window.
    const std::string odd = "a\x1b]0;owned\x07";
    write("w/" + odd + ".tarlo.md", kDoc);
    std::string doc = (dir / ("w/" + odd + ".tarlo.md")).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"render", {"render", doc}},
        {"export", {"export-html", doc, "-o", (dir / ("w/" + odd + ".html")).string()}},
        {"publish folder", {"publish", (dir / "w").string(), "--dry-run"}},
        {"publish file", {"publish", doc, "--dry-run"}},
        {"missing", {"lint", doc + "x"}},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        std::string all = r.out + r.err;
        // The name must still appear, in escaped form; the two checks after it make sure that no
        // raw control byte comes out on either stream.
        EXPECT_NE(all.find("a\\u001B]0;owned\\u0007"), std::string::npos) << c.name << ": " << all;
        EXPECT_EQ(all.find('\x1b'), std::string::npos) << c.name;
        EXPECT_EQ(all.find('\x07'), std::string::npos) << c.name;
    }
}

// The drawing program looks for plugins only beside itself: every image format still writes.
TEST_F(FoldersAndNamesTest, EveryImageFormatIsWrittenByTheProgram) {
    std::ofstream(dir / "plan.tarlo.md") << kDoc;
    for (const char* format : {"png", "jpeg", "tiff", "heic", "avif"}) {
        ToolRun r =
            run({"render", (dir / "plan.tarlo.md").string(), "-f", format, "-o", (dir / format).string()});
        EXPECT_EQ(r.status, 0) << format << ": " << r.err;
        // Counts every entry, hidden ones included, so a temporary file left beside the image
        // fails this too.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / format), fs::directory_iterator()), 1) << format;
    }
}

// Every format's encoder may hand work to Qt's thread pool while diagrams are drawn there.
TEST_F(FoldersAndNamesTest, EveryFormatFinishesADocumentOfManyDiagrams) {
    std::ofstream(dir / "many.tarlo.md", std::ios::binary) << kManyDiagrams;
    for (const char* format : {"png", "jpeg", "tiff", "heic", "avif"}) {
        SCOPED_TRACE(format);
        fs::path out = dir / format;
        ToolRun r = run({"render", (dir / "many.tarlo.md").string(), "-f", format, "-o", out.string()});
        // Ends the test on failure, since the output folder may not exist and listing it would
        // throw.
        ASSERT_EQ(r.status, 0) << r.err;
        int images = 0;
        for (const auto& e : fs::directory_iterator(out)) {
            ++images;
            EXPECT_TRUE(isImageOf(format, readFile(e.path().string()))) << e.path();
        }
        EXPECT_EQ(images, kDiagrams);
    }
}

// Backdates a file's times by seconds.
void age(const fs::path& p, int seconds) {
    // Sets access and modification time alike. With AT_SYMLINK_NOFOLLOW a link would be backdated
    // itself, not the file it points to.
    timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST_F(FoldersAndNamesTest, TheNextRunRemovesOnlyWhatAKilledRunLeft) {
    std::ofstream(dir / "plan.tarlo.md") << kDoc;
    fs::path assets = dir / "assets";
    fs::create_directories(assets);
    struct Case {
        const char* name;
        const char* entry;
        bool removed;
        // An hour by default, which is old enough to be cleared; the case with 0 differs from the
        // first mainly in age and must be kept.
        int ageSeconds = 3600;
    } cases[] = {
        {"an image of this document", ".plan-overview.png.Ab12Cd.tmp", true},
        {"an image in another format", ".plan-2.heic.Ef34Gh.tmp", true},
        {"the whole document's image", ".plan.jpg.Ij56Kl.tmp", true},
        {"a write still running", ".plan-overview.png.Mn78Op.tmp", false, 0},
        {"an image of another document", ".other-overview.png.Qr90St.tmp", false},
        {"a document whose name only begins the same", ".planning-overview.png.Uv12Wx.tmp", false},
        {"not an image", ".plan-notes.txt.Yz34Ab.tmp", false},
        {"not a temporary's name", "plan-overview.png.Cd56Ef.tmp", false},
    };
    for (const Case& c : cases) {
        std::ofstream(assets / c.entry) << "half-written";
        // Has to come after the write, which would set the modification time to now. The stream is
        // a temporary, closed at the end of its own statement.
        age(assets / c.entry, c.ageSeconds);
    }
    fs::path locked = assets / ".plan-1.png.Gh78Ij.tmp"; // old, but held by a run still writing
    std::ofstream(locked) << "half-written";
    age(locked, 3600);
    // The lock lasts as long as this descriptor is open, so it is closed only after the run. The
    // file's name and age match those that are removed, which leaves the lock as the one reason to
    // keep it.
    int lockFd = ::open(locked.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);

    // Without -o the images go to assets beside the document, the folder prepared above.
    ToolRun r = run({"render", (dir / "plan.tarlo.md").string()});
    ::close(lockFd);
    ASSERT_EQ(r.status, 0) << r.err;
    // Checks both directions: leftovers of this document are gone, and everything else is still
    // there.
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(assets / c.entry), c.removed) << c.name;
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(assets / "plan-overview.png"));
}

} // namespace
