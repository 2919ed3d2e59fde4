// SHA-256 digests in the base64 form a Content-Security-Policy source names a script by, and the
// base64 itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarlo {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Standard base64 with padding.
std::string base64(const std::uint8_t* data, size_t size);

// "sha256-" and the base64 of the digest: how a policy allows one inline script.
std::string scriptHashSource(std::string_view script);

} // namespace tarlo
