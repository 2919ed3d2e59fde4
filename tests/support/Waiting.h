#pragma once
// Waiting in tests. A test waits for the condition it checks, with a deadline long enough for a
// machine busy with other work (a passing wait returns as soon as the condition holds), never
// for a fixed time followed by an assertion.

#include <QTest>

#include <algorithm>

namespace tarlo::testing {

// The deadline for something that does happen.
inline constexpr int kPatientMs = 10000;

// A deadline written for a quiet machine, made long enough for one four times overloaded. Only
// a wait whose condition never holds lasts this long.
inline int patientMs(int timeoutMs) {
    return std::max(timeoutMs, kPatientMs) * 4;
}

// Runs the event loop until pred holds or the (stretched) time is up.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = kPatientMs) {
    return QTest::qWaitFor(pred, patientMs(timeoutMs));
}

} // namespace tarlo::testing
