// The sign-in session the page keeps in the vault: read strictly, stored as
// compact JSON with its members in a fixed order.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "outcome.h"

namespace tallyvane {

struct StoredSession {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;  // Unix seconds, UTC
  std::string session_id;

  bool operator==(const StoredSession&) const = default;
};

// Reads a JSON text. All four members are required; expires_at must be an
// integer that fits in 64 signed bits (never fractional, null or text); other
// members are ignored. The error states what was wrong with line and column.
Outcome<StoredSession> parse_stored_session(std::string_view json_text);

// Reads an already parsed JSON value (a command argument) by the same rules.
Outcome<StoredSession> stored_session_from_json(const nlohmann::json& value);

// {"access_token":..,"refresh_token":..,"expires_at":..,"session_id":..}
// with no whitespace.
std::string to_stored_form(const StoredSession& session);

}  // namespace tallyvane
