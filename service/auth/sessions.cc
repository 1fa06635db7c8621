/*
 * Keeps sign-in state in the database. issue_code stores a one-time code with its PKCE challenge.
 * exchange_code spends that code, checks its lifetime and verifier, creates a session row and
 * calls issue_tokens. refresh retires one refresh token and issues a new pair for the same
 * session. authenticate maps an access token back to its user and session. Only SHA-256 hashes of
 * codes and tokens are written, so every lookup hashes the presented value first.
 */
#include "auth/sessions.h"

#include <optional>

#include "core/api_error.h"
#include "core/crypto.h"

namespace tallyvane::auth {

using storage::Database;

std::string Sessions::issue_code(const std::string& user_id, const std::string& challenge,
                                 const std::string& device) {
  std::string code = crypto::random_token();
  int64_t now = clock_.now_ms();
  db_.with([&](Database::Connection& db) {
    db.transaction([&] {
      // Spent and stale codes are of no further use.
      db.prepare("DELETE FROM auth_codes WHERE used = 1 OR expires_ms < ?").run({now});
      // The code expires kCodeLifetimeMs after issue. Issued at 1,000,000 ms, it is refused from
      // 1,300,000 ms on, because exchange_code rejects now >= expires_ms.
      db.prepare(
            "INSERT INTO auth_codes(code_hash, user_id, challenge, device, expires_ms) "
            "VALUES (?, ?, ?, ?, ?)")
          .run({crypto::sha256_hex(code), user_id, challenge, device, now + kCodeLifetimeMs});
    });
  });
  return code;
}

TokenGrant Sessions::exchange_code(const std::string& code, const std::string& verifier) {
  int64_t now = clock_.now_ms();
  std::string code_hash = crypto::sha256_hex(code);
  std::optional<TokenGrant> grant = db_.with([&](Database::Connection& db) {
    return db.transaction([&]() -> std::optional<TokenGrant> {
      auto find = db.prepare(
          "SELECT user_id, challenge, device, expires_ms FROM auth_codes "
          "WHERE code_hash = ? AND used = 0");
      find.bind_all({code_hash});
      if (!find.step()) return std::nullopt;
      std::string user_id = find.text_at(0);
      std::string challenge = find.text_at(1);
      std::string device = find.text_at(2);
      int64_t expires_ms = find.int_at(3);
      // The code is marked used before the expiry and verifier checks. A late attempt or a wrong
      // verifier therefore spends it just as a success does.
      db.prepare("UPDATE auth_codes SET used = 1 WHERE code_hash = ?").run({code_hash});
      if (now >= expires_ms || !crypto::verifier_matches(verifier, challenge)) {
        return std::nullopt;  // committed: the code stays spent
      }
      // The 16 random bytes give a 22-character Base64url id after the "ses_" prefix.
      std::string session_id = "ses_" + crypto::random_token(16);
      db.prepare("INSERT INTO sessions(id, user_id, device, created_ms) VALUES (?, ?, ?, ?)")
          .run({session_id, user_id, device, now});
      return issue_tokens(db, session_id);
    });
  });
  if (!grant) {
    throw ApiError(400, "That sign-in code is unknown, used, expired or does not match.",
                   "invalid_grant");
  }
  return *grant;
}

TokenGrant Sessions::refresh(const std::string& refresh_token) {
  std::string token_hash = crypto::sha256_hex(refresh_token);
  std::optional<TokenGrant> grant = db_.with([&](Database::Connection& db) {
    return db.transaction([&]() -> std::optional<TokenGrant> {
      auto find =
          db.prepare("SELECT session_id FROM refresh_tokens WHERE token_hash = ? AND rotated = 0");
      find.bind_all({token_hash});
      if (!find.step()) return std::nullopt;
      std::string session_id = find.text_at(0);
      // Only the presented refresh token is retired. Access tokens already issued to the session
      // keep working until they expire.
      db.prepare("UPDATE refresh_tokens SET rotated = 1 WHERE token_hash = ?").run({token_hash});
      return issue_tokens(db, session_id);
    });
  });
  if (!grant) {
    throw ApiError(401, "This refresh token is unknown or has already been used. Sign in again.",
                   "invalid_refresh_token");
  }
  return *grant;
}

Caller Sessions::authenticate(const std::string& access_token) {
  int64_t now = clock_.now_ms();
  return db_.with([&](Database::Connection& db) {
    auto find = db.prepare(
        "SELECT s.user_id, s.id, t.expires_ms FROM access_tokens t "
        "JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
    find.bind_all({crypto::sha256_hex(access_token)});
    // A token whose session row no longer exists fails the join and answers invalid_token, just
    // like an unknown token.
    if (!find.step()) {
      throw ApiError(401, "The access token is not valid. Sign in again.", "invalid_token");
    }
    // Expired tokens are still found, and answer token_expired, only until issue_tokens prunes
    // them; after that they answer invalid_token.
    if (now >= find.int_at(2)) {
      throw ApiError(401, "The access token has expired.", "token_expired");
    }
    return Caller{find.text_at(0), find.text_at(1)};
  });
}

TokenGrant Sessions::issue_tokens(Database::Connection& db, const std::string& session_id) {
  TokenGrant grant;
  grant.access_token = crypto::random_token();
  grant.refresh_token = crypto::random_token();
  grant.expires_in = access_ttl_seconds_;
  grant.session_id = session_id;
  int64_t now = clock_.now_ms();
  // Expired tokens are kept for a day so that they answer "token_expired".
  db.prepare("DELETE FROM access_tokens WHERE expires_ms < ?")
      .run({now - kExpiredTokenRetentionMs});
  db.prepare("INSERT INTO access_tokens(token_hash, session_id, expires_ms) VALUES (?, ?, ?)")
      .run({crypto::sha256_hex(grant.access_token), session_id, now + access_ttl_seconds_ * 1000});
  db.prepare("INSERT INTO refresh_tokens(token_hash, session_id) VALUES (?, ?)")
      .run({crypto::sha256_hex(grant.refresh_token), session_id});
  return grant;
}

}  // namespace tallyvane::auth
