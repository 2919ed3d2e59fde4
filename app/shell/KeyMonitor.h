#pragma once
// The application-wide key watch of present mode: while installed, every key press of the
// application goes to the handler first, and a press the handler reports as handled goes no
// further. A destroyed monitor removes itself.

#include <QObject>

#include <functional>

class QKeyEvent;

namespace tarlo {

class KeyMonitor : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<bool(const QKeyEvent& key)>;

    ~KeyMonitor() override;
    // Replaces any installed handler.
    void install(Handler handler);
    void remove();
    bool installed() const { return static_cast<bool>(handler_); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Handler handler_;
};

} // namespace tarlo
