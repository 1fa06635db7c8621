/*
 * Guards each request. require_caller turns the Authorization header into a Caller through
 * Sessions. require_member then loads the campaign and the caller's membership row and checks an
 * optional capability. require_open_campaign refuses changes once that membership reports a closed
 * campaign. Each step takes the result of the one before it.
 */
#include "auth/access.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/api_error.h"

namespace tallyvane::auth {

using storage::Database;

bool Membership::has(std::string_view capability) const {
  return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

Caller require_caller(Sessions& sessions, std::string_view header) {
  static constexpr std::string_view kScheme = "Bearer ";
  if (header.empty()) {
    throw ApiError(401, "Sign in to use this endpoint.", "missing_token");
  }
  // The prefix match is case-sensitive, and the header must be longer than "Bearer ". A bare
  // "Bearer " is refused here instead of being looked up as an empty token.
  if (header.size() <= kScheme.size() || header.compare(0, kScheme.size(), kScheme) != 0) {
    throw ApiError(401, "The Authorization header must carry a bearer token.", "invalid_token");
  }
  return sessions.authenticate(std::string(header.substr(kScheme.size())));
}

Membership require_member(Database& db, const Caller& caller, const std::string& campaign_id,
                          std::string_view capability) {
  Membership membership = db.with([&](Database::Connection& conn) {
    auto campaign = conn.prepare("SELECT requires_mfa, status FROM campaigns WHERE id = ?");
    campaign.bind_all({campaign_id});
    // The checks run in a fixed order: an unknown campaign gives 404, then a non-member gets 403,
    // then the two-factor flag refuses every member of such a campaign, and only then is the
    // capability checked.
    if (!campaign.step()) throw ApiError(404, "No such campaign.", "not_found");
    bool requires_mfa = campaign.int_at(0) != 0;
    const std::string status = campaign.text_at(1);
    auto member = conn.prepare(
        "SELECT role, capabilities FROM memberships WHERE user_id = ? AND campaign_id = ?");
    member.bind_all({caller.user_id, campaign_id});
    if (!member.step()) {
      throw ApiError(403, "You are not a member of this campaign.", "not_a_member");
    }
    if (requires_mfa) {
      throw ApiError(403, "Sign in again to finish setting up two-factor authentication",
                     "mfa_required");
    }
    return Membership{
        .campaign_id = campaign_id,
        .role = member.text_at(0),
        .capabilities = nlohmann::json::parse(member.text_at(1)).get<std::vector<std::string>>(),
        .campaign_closed = status == "post_election" || status == "archived"};
  });
  // An empty capability asks for membership only. The check runs after the database work has
  // returned its result.
  if (!capability.empty() && !membership.has(capability)) {
    throw ApiError(403, "Your role in this campaign does not allow this.", "missing_capability");
  }
  return membership;
}

void require_open_campaign(const Membership& membership) {
  if (membership.campaign_closed) {
    throw ApiError(409, "This campaign is closed: its results and records can no longer change.",
                   "campaign_closed");
  }
}

}  // namespace tallyvane::auth
