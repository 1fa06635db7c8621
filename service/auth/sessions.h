// Sign-in state of the service: one-time approval codes, sessions, and the
// access and refresh tokens of each session. Secrets are handed out once and
// kept only as SHA-256 hashes.
#pragma once

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "storage/database.h"

namespace tallyvane::auth {

inline constexpr int64_t kCodeLifetimeMs = 5 * 60 * 1000;
inline constexpr int64_t kExpiredTokenRetentionMs = 24 * 3600 * 1000;

struct TokenGrant {
  std::string access_token;
  std::string refresh_token;
  int64_t expires_in = 0;  // seconds
  std::string session_id;
};

// Who is calling, as established from a valid access token.
struct Caller {
  std::string user_id;
  std::string session_id;
};

class Sessions {
 public:
  Sessions(storage::Database& db, const Clock& clock, int64_t access_ttl_seconds)
      : db_(db), clock_(clock), access_ttl_seconds_(access_ttl_seconds) {}

  // A one-time code approving `user_id` for the holder of the challenge's
  // verifier. The challenge must already be validated.
  std::string issue_code(const std::string& user_id, const std::string& challenge,
                         const std::string& device);

  // Trades a code and its verifier for a new session. A code is spent by its
  // first presentation, whether or not the verifier matches. Throws ApiError
  // (400 "invalid_grant") for an unknown, used, expired or mismatched code.
  TokenGrant exchange_code(const std::string& code, const std::string& verifier);

  // Rotates a refresh token: the presented one stops working, the session
  // keeps its id. Throws ApiError 401 for an unknown or already used token.
  TokenGrant refresh(const std::string& refresh_token);

  // Throws ApiError 401 ("token_expired" when the token is known but past its
  // lifetime, "invalid_token" when unknown).
  Caller authenticate(const std::string& access_token);

  // The service's clock (a manual one under test), for routes that stamp or age data.
  const Clock& clock() const { return clock_; }

 private:
  TokenGrant issue_tokens(storage::Database::Connection& db, const std::string& session_id);

  storage::Database& db_;
  const Clock& clock_;
  int64_t access_ttl_seconds_;
};

}  // namespace tallyvane::auth
