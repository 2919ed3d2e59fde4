/*
 * Keeps a document's theme current: each candidate path gets a file watcher, and its callback
 * loads the theme afresh.
 */
#include "app/theme/PaletteWatch.h"

#include "app/workspace/FileWatcher.h"

namespace tarlo {

PaletteWatch::PaletteWatch(std::string documentPath, QObject* parent)
    : QObject(parent), documentPath_(std::move(documentPath)), theme_(TarloTheme::load(documentPath_)) {
    for (const std::string& candidate : paletteConfigCandidates(documentPath_))
        watchers_.push_back(std::make_unique<FileWatcher>(candidate, [this] { reload(); }));
}

PaletteWatch::~PaletteWatch() = default;

void PaletteWatch::reload() {
    TarloTheme theme = TarloTheme::load(documentPath_);
    // Without this, a file event that leaves the colours equal would still emit themeChanged.
    if (theme == theme_) return;
    theme_ = std::move(theme);
    emit themeChanged(theme_);
}

} // namespace tarlo
