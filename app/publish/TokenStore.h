#pragma once
// The publish token in the desktop's secret store, shared by the app and the tool. No clear-text
// fallback: without a session bus or a secret service nothing is stored, and no call waits
// longer than five seconds.

#include <optional>
#include <string>

namespace tarlo {

// The stored token, or nothing (also when no secret service is reachable).
std::optional<std::string> loadPublishToken();
// Replaces the stored token; false when it could not be stored.
bool savePublishToken(const std::string& token);
// True when no stored token remains (none stored counts).
bool deletePublishToken();

} // namespace tarlo
