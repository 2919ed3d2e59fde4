/*
 * Makes tokens, digests and password hashes with libsodium, and tests paths, names, tokens and
 * redirect addresses with plain yes-or-no functions. initSecurity has to succeed before the
 * libsodium functions are used. The tests refuse text instead of repairing it, so a caller can go
 * on with accepted text unchanged.
 */
#include "app/serve/ServeSecurity.h"

#include "engine/text/Text.h"

#include <sodium.h>

#include <cctype>
#include <stdexcept>
#include <vector>

namespace tarlo::serve {

namespace {

std::string base64url(const unsigned char* bytes, size_t size) {
    // The computed length counts the closing NUL, which is cut off below: 32 bytes need 44 places
    // and leave 43 characters.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

bool isDigits(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

bool initSecurity() {
    // sodium_init gives 0 the first time and 1 when already done; only a negative result is a
    // failure.
    return sodium_init() >= 0;
}

// The size counts random bytes, not characters: 16 bytes give 22 characters.
std::string randomToken(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return base64url(buffer.data(), buffer.size());
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// PKCE's S256 method encodes the raw digest, so the hex text from sha256Hex would not match.
std::string pkceChallenge(std::string_view verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64url(digest, sizeof digest);
}

bool sameSecret(std::string_view a, std::string_view b) {
    // Compared as hashes, so the lengths are equal and the comparison time says nothing.
    std::string ha = sha256Hex(a), hb = sha256Hex(b);
    return sodium_memcmp(ha.data(), hb.data(), ha.size()) == 0;
}

// The result carries its own random salt and cost settings, so the same password hashes
// differently each time and can only be tested through checkPassword.
std::string hashPassword(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool checkPassword(std::string_view hash, std::string_view password) {
    // libsodium expects a C string, and a string_view need not end in a NUL.
    std::string terminated(hash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

bool isSafeRelPath(std::string_view path) {
    if (path.empty() || path.size() > 1024 || !isValidUtf8(path)) return false;
    if (path.front() == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    size_t start = 0;
    // The <= lets a trailing slash be noticed: for a/ the last round starts at 2, the length, and
    // finds an empty part. Only whole parts are compared, so a..b passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isSlug(std::string_view text) {
    if (text.empty() || text.size() > 120) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool isLoopbackRedirect(std::string_view url) {
    if (!url.starts_with("http://") || url.size() > 300) return false;
    std::string_view rest = url.substr(7);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    for (char c : path)
        if (c == '#' || c == '?' || c == '\\' || static_cast<unsigned char>(c) <= 0x20 ||
            static_cast<unsigned char>(c) >= 0x7f)
            return false;
    // The colon in each prefix ends the host, so localhost.example does not match. What follows up
    // to the slash must be digits alone: localhost:80@example fails on the @.
    for (std::string_view host : {"127.0.0.1:", "[::1]:", "localhost:"})
        if (authority.starts_with(host)) return isDigits(authority.substr(host.size()));
    return false;
}

bool isPlainToken(std::string_view text, size_t max) {
    if (text.empty() || text.size() > max) return false;
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    for (char c : text)
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == '\\')
            return false;
    return true;
}

bool isUserName(std::string_view name) {
    // Refusing a leading dot also rules out the names . and .. themselves.
    if (name.empty() || name.size() > 39 || name.front() == '-' || name.front() == '.') return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so é in UTF-8 becomes %C3%A9, and a space becomes %20, not a plus.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace tarlo::serve
