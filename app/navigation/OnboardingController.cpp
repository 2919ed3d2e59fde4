#include "app/navigation/OnboardingController.h"

namespace tarlo {

OnboardingController& OnboardingController::shared() {
    static OnboardingController* controller = new OnboardingController; // lives as long as the process
    return *controller;
}

void OnboardingController::setPresented(bool presented) {
    if (presented == presented_) return;
    presented_ = presented;
    emit presentedChanged(presented);
}

} // namespace tarlo
