#pragma once
// Tells its owner that one file may have changed. Follows the file through atomic saves (the
// path is watched again 0.12 s after a rename or deletion) and, while the file is missing,
// watches its folder until it appears. Notices carry nothing: owners re-read the file.

#include <QObject>
#include <QTimer>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tarlo {

class FileWatcher : public QObject {
    Q_OBJECT
  public:
    // Starts watching at once; onChange runs on the main thread.
    FileWatcher(std::string path, std::function<void()> onChange, QObject* parent = nullptr);
    ~FileWatcher() override;

    // Watches the file, or its folder when the file cannot be watched now.
    void start();
    // Ends every watch, a pending re-open included; no notice follows.
    void stop();

    const std::string& path() const { return path_; }
    bool isWatchingFile() const { return fileSub_ != 0; }
    bool isWatchingFolder() const { return dirSub_ != 0; }

  private:
    void fileEvent(uint32_t events);
    void folderEvent();
    void rearm();
    void watchFolder();
    void endFileWatch();
    void endFolderWatch();

    std::string path_;
    std::function<void()> onChange_;
    uint64_t fileSub_ = 0;
    uint64_t dirSub_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    QTimer reopen_;
};

} // namespace tarlo
