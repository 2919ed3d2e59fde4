#include "app/navigation/LauncherServices.h"

#include "app/cli/CLIInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

bool isCLIInstalled() {
    std::string path = CLIInstaller::launcherPath();
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace tarlo
