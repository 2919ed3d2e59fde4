// The launcher alone, without the programs it starts: a broken install says what is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Only the launcher is copied into a folder named after the process id, so the programs it would
// start are absent beside it and parallel test processes don't collide.
struct LoneLauncher : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tarlo-launcher-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::create_directories(dir);
        fs::copy_file(TARLO_BINARY, dir / "tarlo");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The launcher's exit status and what it wrote, both streams together.
    std::pair<int, std::string> run(const std::string& word) {
        // The variable is dropped for the child alone. `word` is unquoted and reaches the shell as
        // written.
        std::string command = "env -u TARLO_TESTING '" + (dir / "tarlo").string() + "' " + word + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[512];
        // `pipe` is tested first, so a failed popen reads nothing and ends as -1 below.
        for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        int status = pipe ? ::pclose(pipe) : -1;
        // pclose gives a wait status, not an exit code; death by a signal also becomes -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }
};

TEST_F(LoneLauncher, NamesTheMissingProgram) {
    struct Case {
        const char* word;
        const char* program;
    };
    for (Case c : {Case{"render", "tarlo-draw"}, Case{"lint", "tarlo-tool"}, Case{"login", "tarlo-app"}}) {
        auto [status, output] = run(c.word);
        EXPECT_EQ(status, 1) << c.word;
        EXPECT_EQ(output,
                  "tarlo: cannot start " + (dir / c.program).string() + ": No such file or directory\n")
            << c.word;
    }
}

} // namespace
