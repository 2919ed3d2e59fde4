#pragma once
// The service's secrets and the checks on what arrives from outside: random tokens, their
// hashes, password hashes, and the shapes a path, a return address or a challenge may take.

#include <optional>
#include <string>
#include <string_view>

namespace tarlo::serve {

// Initialises libsodium; false when it cannot (no entropy source).
bool initSecurity();

// bytes of randomness as unpadded base64url text.
std::string randomToken(size_t bytes = 32);
// Lower-case hex of SHA-256; tokens are stored only as this.
std::string sha256Hex(std::string_view text);
// Unpadded base64url of SHA-256: the PKCE S256 challenge of a verifier.
std::string pkceChallenge(std::string_view verifier);
// Compares without leaking where two texts differ.
bool sameSecret(std::string_view a, std::string_view b);

// libsodium's password hash (Argon2id) and its check.
std::string hashPassword(std::string_view password);
bool checkPassword(std::string_view hash, std::string_view password);

// A document path as a book may hold it: relative, "/"-separated, no empty, "." or ".." part, no
// backslash or control character, at most 1024 bytes of valid UTF-8.
bool isSafeRelPath(std::string_view path);
// A slug: 1 to 120 of a-z, 0-9 and "-".
bool isSlug(std::string_view text);
// The app's listener: http to 127.0.0.1, [::1] or localhost with a port, no user info, no fragment.
bool isLoopbackRedirect(std::string_view url);
// A text that can travel in a form field or query unchanged: 1 to 200 printable ASCII characters
// other than quotes, angle brackets, ampersand and backslash.
bool isPlainToken(std::string_view text, size_t max = 200);
// A user name: 1 to 39 of letters, digits, "-", "_" and ".", not starting with "-" or ".".
bool isUserName(std::string_view name);

// Percent-encodes for a URL query value.
std::string urlEncode(std::string_view text);

} // namespace tarlo::serve
