// Who may call what: the bearer token of a request and the caller's
// membership of a campaign with its capabilities.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth/sessions.h"
#include "storage/database.h"

namespace tallyvane::auth {

struct Membership {
  std::string campaign_id;
  std::string role;
  std::vector<std::string> capabilities;
  // Post-election or archived: the count is final and nothing in it changes.
  bool campaign_closed = false;
  bool has(std::string_view capability) const;
};

// The caller behind an "Authorization: Bearer <token>" header value. Throws
// ApiError 401 when the header is missing or the token is not valid.
Caller require_caller(Sessions& sessions, std::string_view authorization);

// The caller's membership of a campaign. Throws ApiError 404 for an unknown
// campaign, 403 when the caller is not a member, 403 "mfa_required" when the
// campaign needs a two-factor sign-in (which desktop sessions never carry),
// and 403 "missing_capability" when `capability` is given and not held.
Membership require_member(storage::Database& db, const Caller& caller,
                          const std::string& campaign_id, std::string_view capability = {});

// Throws ApiError 409 "campaign_closed" when the membership's campaign is
// closed: every write there is refused, reads go on.
void require_open_campaign(const Membership& membership);

}  // namespace tallyvane::auth
