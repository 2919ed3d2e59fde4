#pragma once
// Edits the named colours of a folder: the palette file that applies to it (or a new one in
// the folder), written 200 ms after the last change and at once when the popover closes.
// Open documents pick the change up from the file through their PaletteWatch.

#include "app/theme/TarloTheme.h"

#include <QFrame>
#include <QTimer>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace tarlo {

class ThemeEditorPopover : public QFrame {
    Q_OBJECT
  public:
    explicit ThemeEditorPopover(std::string folderPath, QWidget* parent = nullptr);

    // The palette file edited: the one that applies to the folder, else a new one in it.
    std::string targetPath() const;
    // Reads the file's overrides (done on creation).
    void loadOverrides();
    // The colour a row shows: the override, else the built-in colour.
    QColor color(const std::string& name) const;
    const ColorPalette& overrides() const { return overrides_; }
    // Why the palette file was not read, shown in the popover; empty when it was (or is missing).
    // A refused file is never written or removed.
    QString refusal() const { return refusal_; }

    // A colour picked in a row's well.
    void setColor(const std::string& name, const QColor& color);
    void reset(const std::string& name);
    void resetAll();
    // Shows the palette file (or, without one, the folder) in the file manager.
    void reveal();
    // Writes the current state now, cancelling a waiting write.
    void flush();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    struct Row {
        std::string name;
        QToolButton* well;
        QLabel* label;
        QToolButton* reset;
    };
    void scheduleWrite();
    void writeConfig(const ColorPalette& overrides);
    void refreshRows();
    ColorScheme scheme() const;

    std::string folderPath_;
    ColorPalette overrides_;
    ColorPalette waiting_;
    QTimer writeTimer_;
    std::vector<Row> rows_;
    QPushButton* resetAllButton_ = nullptr;
    QLabel* refusalLabel_ = nullptr;
    QString refusal_;
};

} // namespace tarlo
