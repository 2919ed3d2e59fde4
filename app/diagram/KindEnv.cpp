#include "app/diagram/KindEnv.h"

#include <QCoreApplication>
#include <QSettings>

namespace tarlo {

KindSettings KindSettings::read() {
    // The app's settings file; a drawing program that named no application reads the same one.
    bool named = !QCoreApplication::organizationName().isEmpty();
    QSettings settings(named ? QCoreApplication::organizationName() : QStringLiteral("tarlo"),
                       named ? QCoreApplication::applicationName() : QStringLiteral("tarlo"));
    KindSettings s;
    s.hintsVisible = settings.value(QStringLiteral("hints.visible"), true).toBool();
    s.unsupportedBanner = settings.value(QStringLiteral("tarlo.dev.unsupportedBanner"), true).toBool();
    return s;
}

} // namespace tarlo
