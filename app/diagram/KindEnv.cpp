#include "app/diagram/KindEnv.h"

#include <QSettings>

namespace tarlo {

KindSettings KindSettings::read() {
    QSettings settings; // the application's own settings file, where the menus write
    KindSettings s;
    s.hintsVisible = settings.value(QStringLiteral("hints.visible"), true).toBool();
    s.unsupportedBanner = settings.value(QStringLiteral("tarlo.dev.unsupportedBanner"), true).toBool();
    return s;
}

} // namespace tarlo
