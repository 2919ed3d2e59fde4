// Where the control port cannot be had, the tool says why, as the app that refused it does,
// rather than calling the app absent.
#include "app/cli/ControlChannel.h"
#include "app/cli/ControlCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// A runtime folder for the test's life, with XDG_RUNTIME_DIR pointing at it.
class RuntimeFolder {
  public:
    RuntimeFolder() {
        char name[] = "/tmp/tarlo-port-XXXXXX";
        path_ = ::mkdtemp(name);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (old_)
            ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // The subfolder the app makes for itself in a shared runtime folder.
    std::string own() const { return path_ + "/tarlo-" + std::to_string(::getuid()); }

  private:
    std::string path_;
    std::optional<std::string> old_;
};

TEST(ControlPort, TheToolGivesTheReasonTheAppRefusedItsFolder) {
    struct Case {
        const char* name;
        std::function<void(const RuntimeFolder&)> arrange;
        std::string reason; // after the folder's path; empty: no folder was refused
    };
    const Case cases[] = {
        {"a private runtime folder, no app", [](const RuntimeFolder& r) { ::chmod(r.path().c_str(), 0700); },
         ""},
        {"a shared folder whose subfolder is open to others",
         [](const RuntimeFolder& r) {
             ::chmod(r.path().c_str(), 01777);
             ::mkdir(r.own().c_str(), 0700);
             ::chmod(r.own().c_str(), 0755);
         },
         " is open to other users"},
        {"a shared folder whose subfolder is a file",
         [](const RuntimeFolder& r) {
             ::chmod(r.path().c_str(), 01777);
             std::ofstream(r.own()) << "x";
         },
         " is not a folder"},
        {"a shared folder whose subfolder is a link",
         [](const RuntimeFolder& r) {
             ::chmod(r.path().c_str(), 01777);
             ::mkdir((r.path() + "/elsewhere").c_str(), 0700);
             ::symlink((r.path() + "/elsewhere").c_str(), r.own().c_str());
         },
         " is not a folder"},
        {"a shared folder whose subfolder another user made",
         [](const RuntimeFolder& r) {
             ::chmod(r.path().c_str(), 01777);
             ::mkdir(r.own().c_str(), 0700);
             // Only the superuser can give a folder away; otherwise the folder stays this user's
             // and private, and the row checks the ordinary answer.
             if (::geteuid() == 0 && ::chown(r.own().c_str(), 65534, 65534) != 0) return;
         },
         ::geteuid() == 0 ? " belongs to another user" : ""},
    };
    for (const Case& c : cases) {
        RuntimeFolder runtime;
        c.arrange(runtime);
        std::string appWhy;
        std::optional<std::string> appSocket = ControlChannel::socketPath(&appWhy);
        std::ostringstream out, err;
        int status = RenderCLI::runControlCommand("state", {}, out, err);
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        if (c.reason.empty()) {
            EXPECT_TRUE(appSocket) << c.name << ": " << appWhy;
            EXPECT_EQ(err.str(),
                      "tarlo: Tarlo isn't running (no control port). Open the app and try again.\n")
                << c.name;
            continue;
        }
        EXPECT_FALSE(appSocket) << c.name;
        EXPECT_EQ(appWhy, runtime.own() + c.reason) << c.name;
        EXPECT_EQ(err.str(), "tarlo: Tarlo can't be reached: " + runtime.own() + c.reason +
                                 " (the app refuses it too; fix it, then restart Tarlo)\n")
            << c.name;
    }
}

} // namespace
} // namespace tarlo
