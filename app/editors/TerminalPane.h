#pragma once
// Hosts a session's terminal view in the side pane and colours it from the editor theme: its
// font, text, background, caret and selection colours, and a 16-colour palette.

#include "app/editors/TarloTerminalView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tarlo {

class TerminalPane : public QWidget {
    Q_OBJECT
  public:
    TerminalPane(TarloTerminalView* view, ColorScheme scheme, QWidget* parent = nullptr);
    // Lets the view go, hidden and without a parent, unless another host has taken it already.
    ~TerminalPane() override;
    // Recolours once per change of scheme.
    void setScheme(ColorScheme scheme);
    TarloTerminalView* view() const { return view_; }
    // How far the pane's divider reaches over its left edge.
    static constexpr int kDividerReach = 5;

    static void applyAppearance(TarloTerminalView& view, ColorScheme scheme);
    static std::array<QColor, 16> ansiPalette(ColorScheme scheme);

  protected:
    // A click anywhere on the pane (below the last row, in the margin) gives the terminal the keyboard.
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPointer<TarloTerminalView> view_;
    std::optional<ColorScheme> applied_;
};

} // namespace tarlo
