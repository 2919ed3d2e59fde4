/*
 * Reads and writes settings through short-lived QSettings objects and signals the changes from one
 * shared object.
 */
#include "app/shell/SettingsWatch.h"

#include <QSettings>

namespace tarlo {

SettingsWatch& SettingsWatch::shared() {
    static SettingsWatch* watch = new SettingsWatch; // lives as long as the application
    return *watch;
}

QVariant SettingsWatch::value(const QString& key, const QVariant& fallback) {
    return QSettings().value(key, fallback);
}

void SettingsWatch::setValue(const QString& key, const QVariant& value) {
    QSettings settings;
    // Compared before the write, which would make both equal; a key not stored yet counts as
    // changed.
    bool same = settings.contains(key) && settings.value(key) == value;
    settings.setValue(key, value);
    if (!same) emit changed(key);
}

} // namespace tarlo
