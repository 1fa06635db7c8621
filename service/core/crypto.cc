/*
 * Wraps OpenSSL for the service's secrets. random_token and sha256_hex produce the tokens and
 * their stored hashes. base64url and its private inverse convert between bytes and URL-safe text.
 * s256_challenge and verifier_matches perform the PKCE S256 check. seal and unseal encrypt text
 * with AES-256-GCM under a key hashed from a secret, framing nonce, ciphertext and tag in one
 * Base64url string. A failing random generator or a failed seal throws, while a failed unseal
 * returns an empty optional.
 */
#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tallyvane::crypto {

namespace {

std::string sha256_raw(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A key of its own for sealing, never equal to the stored hash of the secret.
std::string sealing_key(std::string_view secret) {
  // SHA-256 yields exactly 32 bytes, which is the key length AES-256-GCM takes.
  return sha256_raw(std::string("tallyvane sealing key\n") + std::string(secret));
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::optional<std::string> from_base64url(std::string_view text) {
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (standard.size() % 4 != 0) standard.push_back('=');
  std::string out(standard.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes(standard),
                                      static_cast<int>(standard.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes. So 44 characters decode to 33 bytes, and
  // trimming one "=" leaves the original 32.
  size_t padding = 0;
  while (padding < standard.size() && standard[standard.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<size_t>(written) - padding);
  return out;
}

bool is_base64url_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string random_token(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return base64url(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string base64url(std::string_view data) {
  // Room for the padded encoding plus the NUL that EVP_EncodeBlock appends. For 32 bytes: 4*11+1 =
  // 45, of which 44 are returned, and dropping one "=" leaves 43 characters. This is the length of
  // random_token() and of an S256 challenge.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(written));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digest = sha256_raw(data);
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char c : digest) {
    // Each byte becomes two hex digits, high nibble first, so a 32-byte digest gives 64
    // characters.
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const char kNoKey = 0;
  // An empty key still passes a valid pointer, with length 0.
  const void* key_bytes = key.empty() ? &kNoKey : key.data();
  if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), bytes(data), data.size(),
           digest, &length) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string s256_challenge(std::string_view verifier) { return base64url(sha256_raw(verifier)); }

bool is_s256_challenge(std::string_view challenge) {
  // 43 is the unpadded Base64url length of a 32-byte SHA-256 digest.
  if (challenge.size() != 43) return false;
  for (char c : challenge) {
    if (!is_base64url_char(c)) return false;
  }
  return true;
}

bool verifier_matches(std::string_view verifier, std::string_view challenge) {
  std::string computed = s256_challenge(verifier);
  // The lengths are compared first because CRYPTO_memcmp takes a single length. Only the byte
  // comparison itself runs in constant time.
  return computed.size() == challenge.size() &&
         CRYPTO_memcmp(computed.data(), challenge.data(), computed.size()) == 0;
}

std::string seal(std::string_view secret, std::string_view plaintext) {
  // A new 12-byte nonce on each call means that sealing the same plaintext twice gives different
  // text.
  const std::string key = sealing_key(secret);
  std::string nonce(kNonceBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // GCM produces ciphertext exactly as long as the plaintext, so one buffer of that size serves
  // both the update and the final step.
  std::string cipher(plaintext.size(), '\0');
  std::string tag(kTagBytes, '\0');
  int written = 0;
  int final_written = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                        bytes(plaintext), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + written,
                          &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1) {
    throw std::runtime_error("sealing failed");
  }
  // The layout is nonce (12) + ciphertext + tag (16). A 5-byte plaintext seals to 33 bytes, which
  // is 44 characters.
  return base64url(nonce + cipher + tag);
}

std::optional<std::string> unseal(std::string_view secret, std::string_view sealed) {
  std::optional<std::string> raw = from_base64url(sealed);
  // Text that decodes to fewer than 28 bytes cannot hold a nonce and a tag, so it is refused
  // before any decryption.
  if (!raw || raw->size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::string key = sealing_key(secret);
  const std::string_view all(*raw);
  const std::string_view nonce = all.substr(0, kNonceBytes);
  const std::string_view cipher = all.substr(kNonceBytes, all.size() - kNonceBytes - kTagBytes);
  std::string tag(all.substr(all.size() - kTagBytes));
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain(cipher.size(), '\0');
  int written = 0;
  int final_written = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                        bytes(cipher), static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written,
                          &final_written) != 1) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace tallyvane::crypto
