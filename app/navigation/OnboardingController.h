#pragma once
// Whether the welcome is shown over the launcher: one flag for the whole process, which the
// launcher presents and the Developer menu raises again.

#include <QObject>

namespace tarlo {

class OnboardingController : public QObject {
    Q_OBJECT
  public:
    // The process's one controller, made on first use.
    static OnboardingController& shared();

    bool isPresented() const { return presented_; }
    // Setting the value it already holds notifies nobody.
    void setPresented(bool presented);

  signals:
    void presentedChanged(bool presented);

  private:
    OnboardingController() = default;
    bool presented_ = false;
};

} // namespace tarlo
