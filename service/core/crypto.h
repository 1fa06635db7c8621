// Random secrets, digests and the PKCE check (RFC 7636, method S256).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyvane::crypto {

// `bytes` bytes from OpenSSL's cryptographic generator, Base64url without
// padding. Throws when the generator fails.
std::string random_token(size_t bytes = 32);

// Base64 with the URL-safe alphabet and no "=" padding.
std::string base64url(std::string_view data);

// SHA-256 digest as lower-case hex; how codes and tokens are stored.
std::string sha256_hex(std::string_view data);

// HMAC-SHA256 (RFC 2104) of `data` under `key`: the 32 raw digest bytes.
std::string hmac_sha256(std::string_view key, std::string_view data);

// Compares two byte strings in constant time (for their common length).
bool equal_in_constant_time(std::string_view a, std::string_view b);

// Base64url(SHA-256(verifier)), the S256 code challenge of a verifier.
std::string s256_challenge(std::string_view verifier);

// True for exactly 43 characters of the URL-safe Base64 alphabet: the shape
// of an S256 challenge.
bool is_s256_challenge(std::string_view challenge);

// Compares the verifier's S256 challenge with the stored one in constant time.
bool verifier_matches(std::string_view verifier, std::string_view challenge);

// Encrypts `plaintext` (AES-256-GCM, random nonce) under a key derived from
// `secret`; the result is Base64url text. Only a holder of `secret` can read
// it back. Throws when OpenSSL fails.
std::string seal(std::string_view secret, std::string_view plaintext);

// The plaintext sealed under `secret`, or nothing when the text was sealed
// under another secret, altered, or is not sealed text at all.
std::optional<std::string> unseal(std::string_view secret, std::string_view sealed);

}  // namespace tallyvane::crypto
