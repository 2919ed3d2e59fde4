/*
 * Checks what is reported about a folder's Git repository, using files written by hand, so no Git
 * program or real repository is needed. One test goes through a table: each case lays out a
 * temporary folder, asks for its information and, where a repository is found, compares the help
 * text made from it. The other puts named pipes where Git's files should be and limits the time
 * taken.
 */
#include "app/navigation/GitRepo.h"
#include "engine/io/FileIO.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarlo;

namespace {

// Folder "w" of a temporary folder, with what a case puts in it.
struct Repo {
    QTemporaryDir dir;
    // The members are initialised in the order they are declared, and each path is built from the
    // one before, so this order must stay.
    std::string root = dir.path().toStdString();
    std::string folder = root + "/w";
    Repo() { createDirectories(folder); }
};

// Creates the parent folders first; the path must therefore contain a '/'.
void put(const std::string& path, const std::string& text) {
    createDirectories(path.substr(0, path.find_last_of('/')));
    writeFileAtomically(path, text);
}

} // namespace

// A detached HEAD is cut to seven characters: "0123456789abcdef0123" shows as "0123456".
TEST(GitRepo, BranchAndHelpTextOfTheFolderRepository) {
    struct Case {
        const char* name;
        std::function<void(Repo&)> setUp;
        std::optional<GitRepo::Info> expected;
        const char* help;
    } cases[] = {
        {"branch", [](Repo& r) { put(r.folder + "/.git/HEAD", "ref: refs/heads/main\n"); },
         GitRepo::Info{"w", "main"}, "Git repository: w — on main"},
        {"detached", [](Repo& r) { put(r.folder + "/.git/HEAD", "0123456789abcdef0123\n"); },
         GitRepo::Info{"w", "0123456"}, "Git repository: w — on 0123456"},
        {"other reference shown whole",
         [](Repo& r) { put(r.folder + "/.git/HEAD", "ref: refs/remotes/x\n"); },
         GitRepo::Info{"w", "refs/remotes/x"}, "Git repository: w — on refs/remotes/x"},
        {"worktree file followed",
         [](Repo& r) {
             // The blank line before and the extra line after must both be ignored. "../g" is
             // resolved from folder "w", which leads to the g/HEAD written next.
             put(r.folder + "/.git", "\ngitdir: ../g\nmore\n");
             put(r.root + "/g/HEAD", "ref: refs/heads/side");
         },
         GitRepo::Info{"w", "side"}, "Git repository: w — on side"},
        {"unreadable HEAD", [](Repo& r) { createDirectories(r.folder + "/.git/HEAD"); },
         GitRepo::Info{"w", std::nullopt}, "Git repository: w"},
        {"empty HEAD", [](Repo& r) { put(r.folder + "/.git/HEAD", " \n"); }, GitRepo::Info{"w", std::nullopt},
         "Git repository: w"},
        {"no repository", [](Repo&) {}, std::nullopt, ""},
        {"a .git file without gitdir", [](Repo& r) { put(r.folder + "/.git", "hello\n"); }, std::nullopt, ""},
        {"only the folder itself counts",
         [](Repo& r) { put(r.root + "/.git/HEAD", "ref: refs/heads/main\n"); }, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Repo repo;
        c.setUp(repo);
        std::optional<GitRepo::Info> info = GitRepo::info(repo.folder);
        EXPECT_EQ(info, c.expected) << c.name;
        if (info) {
            EXPECT_EQ(GitRepo::helpText(*info), c.help) << c.name;
        }
    }
}

// Opening a pipe for reading normally waits for a writer, and none ever comes here.
TEST(GitRepo, FifosInPlaceOfGitFilesNeverBlock) {
    Repo headFifo;
    createDirectories(headFifo.folder + "/.git");
    ASSERT_EQ(::mkfifo((headFifo.folder + "/.git/HEAD").c_str(), 0600), 0);
    Repo dotGitFifo;
    ASSERT_EQ(::mkfifo((dotGitFifo.folder + "/.git").c_str(), 0600), 0);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(GitRepo::info(headFifo.folder), (GitRepo::Info{"w", std::nullopt}));
    EXPECT_EQ(GitRepo::info(dotGitFifo.folder), std::nullopt);
    EXPECT_LT(clock.elapsed(), 1000);
}
