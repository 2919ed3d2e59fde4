// Palette writing, the palette watch and the theme editor, on real temporary folders.
#include "../../support/TempFiles.h"
#include "app/theme/HexColor.h"
#include "app/theme/PaletteWatch.h"
#include "app/theme/TarloTheme.h"
#include "app/theme/ThemeEditorPopover.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QToolButton>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

ColorPalette overrides(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ColorPalette palette;
    for (auto [name, hex] : entries) palette[name] = ThemeColor{colorFromHex(hex), colorFromHex(hex)};
    return palette;
}

const std::string header = "# tarlo.config — palette overrides (name = #hex). Managed by Tarlo; edit freely.";

} // namespace

TEST(PaletteWriter, Cases) {
    struct Case {
        const char* name;
        std::string current;
        ColorPalette overrides;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"new file", "", overrides({{"red", "#D7263D"}}), header + "\nred = #D7263D\n"},
        {"new file without overrides", " \n", {}, ""},
        {"custom names are not appended", "", overrides({{"brand", "#123456"}}), ""},
        {"only a red line, reset", "red = #FF0000\n", {}, ""},
        {"header survives a reset", header + "\nred = #FF0000\n", {}, header + "\n"},
        {"rewrite in place, remark and indentation dropped", "# mine\n  Blue = teal  # sea\nbrand = #1E90FF",
         overrides({{"blue", "#0000FF"}, {"brand", "#1E90FF"}}), "# mine\nblue = #0000FF\nbrand = #1E90FF"},
        {"CRLF kept on kept lines, appended in order", "# mine\r\nbrand = #1E90FF\r\nred = #FF0000\r\n",
         overrides({{"red", "#00FF00"}, {"green", "#112233"}}),
         "# mine\r\nbrand = #1E90FF\r\nred = #00FF00\ngreen = #112233\n"},
        {"later duplicate of an edited name goes", "red = #111111\nred = #222222\n",
         overrides({{"red", "#333333"}}), "red = #333333\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writePaletteConfig(c.current, c.overrides), c.expected);
    }
    EXPECT_EQ(paletteColorNames().size(), 18u);
    EXPECT_EQ(paletteColorNames().back(), "accent");
}

TEST(PaletteWatch, ANewPaletteFileIsReportedOnce) {
    TempFolder tmp;
    QDir().mkpath(tmp.dir.path() + "/repo/.git");
    QDir().mkpath(tmp.dir.path() + "/repo/docs");
    std::string doc = tmp.path("repo/docs/plan.tarlo.md");
    writeBytes(doc, "# Plan\n");
    PaletteWatch watch(doc);
    QSignalSpy spy(&watch, &PaletteWatch::themeChanged);
    writeBytes(tmp.path("repo/tarlo.config"), "red = #010203\n");
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(watch.theme().color("red"), QColor(1, 2, 3));
}

TEST(ThemeEditorPopover, TwoQuickPicksMakeOneWriteAndResetAllRemovesTheFile) {
    TempFolder tmp;
    std::string config = tmp.path("tarlo.config");
    ThemeEditorPopover editor(tmp.dir.path().toStdString());
    EXPECT_TRUE(editor.overrides().empty());
    QElapsedTimer picked;
    picked.start();
    editor.setColor("red", QColor("#D7263D"));
    QTest::qWait(50);
    // Nothing is written inside the pause; a busy machine may stretch the wait past it.
    if (picked.elapsed() < 150) {
        EXPECT_FALSE(QFile::exists(QString::fromStdString(config)));
    }
    editor.setColor("blue", QColor("#0000FF"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QString::fromStdString(config)); }));
    EXPECT_EQ(readBytes(config), header + "\nred = #D7263D\nblue = #0000FF\n");

    // Reset All keeps the header, which is a comment like any other.
    editor.resetAll();
    ASSERT_TRUE(waitUntil([&] { return readBytes(config) == header + "\n"; }));
}

TEST(ThemeEditorPopover, ResetAllRemovesAFileLeftWithNothing) {
    TempFolder tmp;
    std::string config = tmp.path("tarlo.config");
    writeBytes(config, "Red = blue  # mine\n");
    ThemeEditorPopover editor(tmp.dir.path().toStdString());
    EXPECT_EQ(editor.overrides().size(), 1u);
    editor.resetAll();
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(QString::fromStdString(config)); }));
}

TEST(ThemeEditorPopover, ClosingWithoutChangesLeavesNoFile) {
    TempFolder tmp;
    ThemeEditorPopover editor(tmp.dir.path().toStdString());
    editor.show();
    editor.hide();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tmp.path("tarlo.config"))));
}

namespace {

namespace fs = std::filesystem;

// What a folder entry is, without following it: kind, link target, size and first bytes.
struct Entry {
    fs::file_type type;
    std::string link;
    uintmax_t size = 0;
    std::string head;
    bool operator==(const Entry&) const = default;
};

Entry entryAt(const std::string& path) {
    std::error_code ec;
    Entry e{fs::symlink_status(path, ec).type(), {}, 0, {}};
    if (e.type == fs::file_type::symlink) e.link = fs::read_symlink(path, ec).string();
    if (e.type == fs::file_type::regular) {
        e.size = fs::file_size(path, ec);
        std::ifstream in(path, std::ios::binary);
        e.head.resize(64);
        e.head.resize(static_cast<size_t>(in.read(e.head.data(), 64).gcount()));
    }
    return e;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A repository beside a folder of the user's secrets, as a clone from someone else would sit.
struct ClonedRepository {
    TempFolder tmp;
    std::string repo = tmp.path("repo"), config = tmp.path("repo/tarlo.config");
    std::string secret = tmp.path("outside/secret.conf");
    ClonedRepository() {
        fs::create_directories(repo + "/.git");
        fs::create_directories(tmp.path("outside"));
        writeBytes(secret, "red = #123456\nSECRET_TOKEN=abc\n");
    }
};

// Opens a FIFO's writing end once the deadline has passed, so a reader blocked on it in open()
// comes free and the test fails on its clock instead of hanging.
class FifoRescue {
  public:
    explicit FifoRescue(std::string path)
        : thread_([this, path = std::move(path)] {
              // Long enough for any load; a reader still blocked by then is the fault the test finds.
              auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!done_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (std::chrono::steady_clock::now() < deadline) continue;
                  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) rescued_ = true, ::close(fd);
              }
          }) {}
    ~FifoRescue() {
        done_ = true;
        thread_.join();
    }
    // Whether a reader was still waiting on the FIFO at the deadline.
    bool rescued() const { return rescued_; }

  private:
    std::atomic<bool> done_{false};
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

// Processor time of the whole process: what reading a file costs, whatever else the machine does.
double processSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

TEST(ThemeEditorPopover, RefusedPaletteFilesAreNeitherShownNorWritten) {
    struct Case {
        const char* name;
        std::function<void(const ClonedRepository&)> make;
        std::string reason;
    } cases[] = {
        {"link out of the repository",
         [](const ClonedRepository& r) { fs::create_symlink("../outside/secret.conf", r.config); },
         "a symbolic link leading out of its folder"},
        {"FIFO", [](const ClonedRepository& r) { ASSERT_EQ(::mkfifo(r.config.c_str(), 0600), 0); },
         "not a regular file"},
        {"100 MB file",
         [](const ClonedRepository& r) {
             writeBytes(r.config, "red = #FF0000\n");
             fs::resize_file(r.config, uintmax_t{100} << 20);
         },
         "larger than 1 MiB"},
        {"another user's file",
         [](const ClonedRepository& r) {
             writeBytes(r.config, "red = #FF0000\n");
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(r.config.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0 ? "owned by another user" : ""},
        {"Latin-1 text",
         [](const ClonedRepository& r) { writeBytes(r.config, "# caf\xE9\nred = #FF0000\n"); },
         "not valid UTF-8 text"},
    };
    {
        // What the first editor of a process costs once (styles, fonts) is not the file's cost.
        ClonedRepository r;
        writeBytes(r.config, "red = #FF0000\n");
        ThemeEditorPopover editor(r.repo);
        editor.show();
        editor.hide();
    }
    for (const Case& c : cases) {
        if (c.reason.empty()) continue; // another user's file needs root to make
        SCOPED_TRACE(c.name);
        ClonedRepository r;
        c.make(r);
        const Entry before = entryAt(r.config);
        const std::vector<std::string> names = namesIn(r.repo);
        std::optional<FifoRescue> rescue;
        if (before.type == fs::file_type::fifo) rescue.emplace(r.config);

        const double started = processSeconds();
        ThemeEditorPopover editor(r.repo);
        EXPECT_LT(processSeconds() - started, 1.0);
        EXPECT_TRUE(editor.overrides().empty());
        EXPECT_EQ(editor.refusal(), QString::fromStdString(r.config + " is not used: " + c.reason + "."));
        QList<QToolButton*> buttons = editor.findChildren<QToolButton*>();
        EXPECT_EQ(
            std::count_if(buttons.begin(), buttons.end(), [](QToolButton* b) { return b->isEnabled(); }), 0);

        // Whatever reaches the editor, the file stays as it was and nothing lands beside it.
        editor.show();
        editor.resetAll();
        editor.flush();
        editor.hide();
        EXPECT_LT(processSeconds() - started, 1.0);
        EXPECT_FALSE(rescue && rescue->rescued()) << "the editor waited on the FIFO";
        EXPECT_TRUE(entryAt(r.config) == before);
        EXPECT_EQ(namesIn(r.repo), names);
        EXPECT_EQ(readBytes(r.secret), "red = #123456\nSECRET_TOKEN=abc\n");
    }
}

namespace {

// Opens the editor on repo under a memory cap and ends the process: status 0 when it refused the
// palette file at config and left it in place.
[[noreturn]] void openUnderAMemoryCap(const std::string& repo, const std::string& config) {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    rlim_t cap =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
    rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    ::alarm(30);
    ThemeEditorPopover editor(repo);
    editor.flush();
    bool refused = editor.overrides().empty() && editor.refusal().contains("leading out of its folder") &&
                   fs::is_symlink(config);
    std::fputs(refused ? "refused\n" : "read\n", stderr);
    std::_Exit(refused ? 0 : 1);
}

} // namespace

// A link to a device is refused before anything is opened. Run in a child whose memory is capped,
// so a reader that followed it into /dev/zero fails there rather than filling this machine.
TEST(ThemeEditorPopover, ALinkToADeviceIsNeverRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ClonedRepository r;
    fs::create_symlink("/dev/zero", r.config);
    EXPECT_EXIT(openUnderAMemoryCap(r.repo, r.config), ::testing::ExitedWithCode(0), "refused");
}

TEST(ThemeEditorPopover, ALinkInsideTheFolderIsWrittenThroughAndKept) {
    ClonedRepository r;
    fs::create_directories(r.repo + "/themes");
    writeBytes(r.repo + "/themes/mine.config", "# mine\nred = #FF0000\n");
    fs::create_symlink("themes/mine.config", r.config);
    ThemeEditorPopover editor(r.repo);
    EXPECT_TRUE(editor.refusal().isEmpty());
    EXPECT_EQ(editor.color("red"), QColor("#FF0000"));
    editor.setColor("blue", QColor("#0000FF"));
    editor.flush();
    EXPECT_TRUE(fs::is_symlink(r.config));
    EXPECT_EQ(readBytes(r.repo + "/themes/mine.config"), "# mine\nred = #FF0000\nblue = #0000FF\n");
}
