// The writer of comment sidecars clears what a save killed midway left beside the file.
#include "app/workspace/FileWriteQueue.h"
#include "engine/io/FileIO.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

TEST(FileWriteQueue, ASaveRemovesTheTemporariesAKilledSaveLeft) {
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    const std::string sidecar = (dir / "plan.tarlo.comments.json").string();
    // Writes half a sidecar, then sets both its times back by ageSeconds. The order matters, as
    // writing afterwards would set the modification time to now again.
    auto temporary = [&](const char* name, int ageSeconds) {
        fs::path p = dir / name;
        writeFileAtomically(p.string(), "[{\"half\"");
        timespec times[2] = {{std::time(nullptr) - ageSeconds, 0}, {std::time(nullptr) - ageSeconds, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        return p;
    };
    // The other two each differ from this one in a single point: the second has the right name but
    // is fresh, the third is an hour old but belongs to notes. Removal takes both the sidecar's
    // name and age.
    fs::path killed = temporary(".plan.tarlo.comments.json.Ab12Cd.tmp", 3600);
    fs::path running = temporary(".plan.tarlo.comments.json.Ef34Gh.tmp", 0);
    fs::path other = temporary(".notes.tarlo.comments.json.Ij56Kl.tmp", 3600);
    FileWriteQueue queue;
    queue.write(sidecar, "[]");
    // The checks follow without waiting, so flush() has to return with the write done.
    queue.flush();
    EXPECT_EQ(readFile(sidecar), "[]");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running)) << "a save still running elsewhere";
    EXPECT_TRUE(fs::exists(other)) << "another document's";
}

} // namespace
} // namespace tarlo
