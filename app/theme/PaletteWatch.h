#pragma once
// Follows the palette of one document: watches every place a palette file could apply from
// (existing or not) and reports the palette again whenever it really changed.

#include "app/theme/TarloTheme.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace tarlo {

class FileWatcher;

class PaletteWatch : public QObject {
    Q_OBJECT
  public:
    // Loads the document's palette and starts watching.
    explicit PaletteWatch(std::string documentPath, QObject* parent = nullptr);
    ~PaletteWatch() override;

    const TarloTheme& theme() const { return theme_; }

  signals:
    // A palette different from the last one.
    void themeChanged(const tarlo::TarloTheme& theme);

  private:
    void reload();

    std::string documentPath_;
    TarloTheme theme_;
    std::vector<std::unique_ptr<FileWatcher>> watchers_;
};

} // namespace tarlo
