#include "app/diagram/KindEnv.h"

#include <QSettings>

namespace tarlo {

KindSettings KindSettings::read() {
    // The file the app and the tool both keep their settings in.
    QSettings settings(QStringLiteral("tarlo"), QStringLiteral("tarlo"));
    KindSettings s;
    s.hintsVisible = settings.value(QStringLiteral("hints.visible"), true).toBool();
    s.unsupportedBanner = settings.value(QStringLiteral("tarlo.dev.unsupportedBanner"), true).toBool();
    return s;
}

} // namespace tarlo
