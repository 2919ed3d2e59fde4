#pragma once
// User settings that open windows follow at once: a change made through here is written and then
// announced, so every window that reads the key updates without waiting for a re-evaluation.

#include <QObject>
#include <QString>
#include <QVariant>

namespace tarlo {

inline constexpr const char* kCanvasEditSetting = "tarlo.dev.canvasEdit";
inline constexpr const char* kHintsVisibleSetting = "hints.visible";
inline constexpr const char* kTerminalAgentSetting = "tarlo.terminalAgent";
inline constexpr const char* kJumpToSourceSetting = "tarlo.dev.jumpToSource";
inline constexpr const char* kUnsupportedBannerSetting = "tarlo.dev.unsupportedBanner";

class SettingsWatch : public QObject {
    Q_OBJECT
  public:
    static SettingsWatch& shared();

    static QVariant value(const QString& key, const QVariant& fallback);
    static bool flag(const QString& key, bool fallback) { return value(key, fallback).toBool(); }
    // Writes the value and, when it differs from the stored one, announces the key.
    void setValue(const QString& key, const QVariant& value);

  signals:
    void changed(const QString& key);
};

} // namespace tarlo
