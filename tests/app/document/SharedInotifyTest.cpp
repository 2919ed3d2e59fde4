// Every watcher of the process shares one inotify instance.
#include "../../support/TempFiles.h"
#include "app/document/DocumentBuffer.h"
#include "app/theme/PaletteWatch.h"
#include "app/theme/TarloTheme.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>

using namespace tarlo;
using namespace tarlo::testing;

// Counts this process's inotify descriptors while twenty document buffers and twenty palette
// watches are alive together. The files sit more than 70 folders deep, so each palette watch has a
// long list of candidate paths to cover.
TEST(SharedInotify, TwentyBuffersAndPaletteWatchesUseOneDescriptor) {
    TempFolder tmp;
    std::string deep = tmp.dir.path().toStdString();
    for (int i = 0; i < 70; ++i) deep += "/d";
    QDir().mkpath(QString::fromStdString(deep));
    // Both vectors keep their objects alive until the count below; a watcher destroyed earlier
    // would not be counted.
    std::vector<std::unique_ptr<DocumentBuffer>> buffers;
    std::vector<std::unique_ptr<PaletteWatch>> palettes;
    for (int i = 0; i < 20; ++i) {
        std::string file = deep + "/doc" + std::to_string(i) + ".tarlo.md";
        writeBytes(file, "# Doc\n");
        buffers.push_back(std::make_unique<DocumentBuffer>(file));
        buffers.back()->load();
        buffers.back()->startWatching([] {});
        palettes.push_back(std::make_unique<PaletteWatch>(file));
    }
    ASSERT_EQ(paletteConfigCandidates(deep + "/doc0.tarlo.md").size(), 64u);
    int inotifyInstances = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that cannot be read yields an empty path, which matches
        // nothing, instead of throwing.
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == "anon_inode:inotify")
            ++inotifyInstances;
    }
    EXPECT_EQ(inotifyInstances, 1);
}
