#pragma once
// The light or dark choice, stored under "appearance": system follows the desktop (its XDG
// portal colour scheme when one answers, else the palette), light and dark force one.

#include "app/theme/ColorScheme.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

namespace tarlo {

enum class AppAppearance { system, light, dark };

// Exact raw values "system", "light", "dark"; anything else reads as nothing.
std::optional<AppAppearance> appearanceFromRaw(const QString& raw);
QString rawValue(AppAppearance a);

// The stored choice (system when absent or not a raw value) and its writer.
AppAppearance storedAppearance();
void storeAppearance(AppAppearance a);

// The scheme windows and drawings use now; notifies when the choice or the desktop changes.
class AppearanceWatch : public QObject {
    Q_OBJECT
  public:
    static AppearanceWatch& shared();

    ColorScheme scheme() const { return scheme_; }
    // Stores the choice and restyles every window.
    void set(AppAppearance a);
    // Re-reads the choice and the desktop.
    void refresh();

  signals:
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppearanceWatch();
    void askPortal();
    void apply(ColorScheme scheme);

    QPalette systemPalette_;
    std::optional<ColorScheme> portalScheme_;
    ColorScheme scheme_ = ColorScheme::light;
    bool applying_ = false;
};

} // namespace tarlo
