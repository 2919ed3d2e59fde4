/*
 * Turns the stored light, dark or system choice into one colour scheme and gives it to the widgets
 * through the application palette. Setting a choice, a palette change from the desktop and a late
 * answer from the portal all end in refresh, which reads the choice back from the settings, picks
 * a scheme and passes it to apply. systemPalette_ serves both as the brightness hint for the
 * system choice and as the palette put back for light, so applying_ has to mark the watch's own
 * palette changes.
 */
#include "app/shell/AppAppearance.h"

#include "app/theme/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>
#include <QSettings>

namespace tarlo {

std::optional<AppAppearance> appearanceFromRaw(const QString& raw) {
    if (raw == "system") return AppAppearance::system;
    if (raw == "light") return AppAppearance::light;
    if (raw == "dark") return AppAppearance::dark;
    return std::nullopt;
}

// A value outside the three enumerators also comes out as "system", so what is stored can be read
// back by appearanceFromRaw.
QString rawValue(AppAppearance a) {
    switch (a) {
    case AppAppearance::light: return "light";
    case AppAppearance::dark: return "dark";
    case AppAppearance::system: break;
    }
    return "system";
}

AppAppearance storedAppearance() {
    return appearanceFromRaw(QSettings().value("appearance").toString()).value_or(AppAppearance::system);
}

void storeAppearance(AppAppearance a) {
    QSettings().setValue("appearance", rawValue(a));
}

AppearanceWatch& AppearanceWatch::shared() {
    static AppearanceWatch* watch = new AppearanceWatch; // lives as long as the application
    return *watch;
}

// The desktop palette is captured in the initialiser list, before refresh can replace it. The
// portal answers later, so the first scheme rests on the stored choice and the palette alone.
AppearanceWatch::AppearanceWatch() : systemPalette_(QApplication::palette()) {
    qApp->installEventFilter(this);
    askPortal();
    refresh();
}

void AppearanceWatch::set(AppAppearance a) {
    storeAppearance(a);
    refresh();
}

void AppearanceWatch::refresh() {
    ColorScheme scheme;
    switch (storedAppearance()) {
    case AppAppearance::light: scheme = ColorScheme::light; break;
    case AppAppearance::dark: scheme = ColorScheme::dark; break;
    default: {
        // A portal answer wins; otherwise the window background decides on a scale of 0 to 255. A
        // background of #202020 has lightness 32 and gives dark, #f0f0f0 has 240 and gives light.
        scheme = portalScheme_.value_or(systemPalette_.color(QPalette::Window).lightness() < 128
                                            ? ColorScheme::dark
                                            : ColorScheme::light);
    }
    }
    apply(scheme);
}

// The widgets follow the chosen scheme through the application palette.
void AppearanceWatch::apply(ColorScheme scheme) {
    // Compared before scheme_ is overwritten, and signalled only at the end, so listeners to
    // changed find the new scheme and palette in place.
    bool changedScheme = scheme != scheme_;
    scheme_ = scheme;
    // While this is set, eventFilter ignores palette changes; otherwise the dark palette set below
    // would be saved as the desktop's and light could not be restored.
    applying_ = true;
    if (scheme == ColorScheme::dark) {
        const Appearance& a = Appearance::of(ColorScheme::dark);
        QPalette p;
        p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
        p.setColor(QPalette::WindowText, a.primary);
        p.setColor(QPalette::Base, a.textBackground);
        p.setColor(QPalette::AlternateBase, a.controlBackground);
        p.setColor(QPalette::Text, a.primary);
        p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
        p.setColor(QPalette::ButtonText, a.primary);
        p.setColor(QPalette::Highlight, a.accent);
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::PlaceholderText, a.tertiary);
        p.setColor(QPalette::ToolTipBase, a.controlBackground);
        p.setColor(QPalette::ToolTipText, a.primary);
        p.setColor(QPalette::Disabled, QPalette::WindowText, a.tertiary);
        p.setColor(QPalette::Disabled, QPalette::Text, a.tertiary);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, a.tertiary);
        QApplication::setPalette(p);
    } else {
        QApplication::setPalette(systemPalette_);
    }
    applying_ = false;
    if (changedScheme) emit changed();
}

bool AppearanceWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applying_) {
        systemPalette_ = QApplication::palette();
        refresh();
    }
    // The event is only observed, so it still reaches its receiver.
    return false;
}

// Desktops publish their colour scheme through the settings portal: 1 dark, 2 light.
void AppearanceWatch::askPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        w->deleteLater();
        if (reply.isError()) return;
        QVariant value = reply.value().variant();
        // The portal's Read may wrap the value in a second variant, which is taken off here before
        // the number is read.
        if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
        // A value that does not convert reads as 0 and, like anything but 1 and 2, leaves
        // portalScheme_ alone, so the palette test goes on deciding.
        uint v = value.toUInt();
        if (v == 1)
            portalScheme_ = ColorScheme::dark;
        else if (v == 2)
            portalScheme_ = ColorScheme::light;
        else
            return;
        refresh();
    });
}

} // namespace tarlo
