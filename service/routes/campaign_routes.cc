// Campaigns the caller can reach, one campaign record, the lead prefill and
// the caller's membership of a campaign.
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

using storage::Database;
using storage::Statement;

// Stations in scope are counted at the campaign's own level: its ward, else
// its constituency, else its county, else the whole country.
constexpr const char* kCampaignSelect = R"sql(
SELECT c.id, c.name, c.race_type, c.candidate_name, c.candidate_party, c.status,
       c.created_at, c.plan_tier, c.election_date, c.party_account_id, p.name,
       co.name, k.name, w.name, c.field_module, c.tours_enabled, c.centre_label,
       c.county_id, c.constituency_id, c.ward_id,
       (SELECT count(*) FROM races r WHERE r.campaign_id = c.id),
       CASE
         WHEN c.ward_id IS NOT NULL THEN (SELECT count(*) FROM stations s WHERE s.ward_id = c.ward_id)
         WHEN c.constituency_id IS NOT NULL
           THEN (SELECT count(*) FROM stations s WHERE s.constituency_id = c.constituency_id)
         WHEN c.county_id IS NOT NULL
           THEN (SELECT count(*) FROM stations s WHERE s.county_id = c.county_id)
         ELSE (SELECT count(*) FROM stations)
       END
FROM campaigns c
LEFT JOIN parties p ON p.id = c.party_account_id
LEFT JOIN counties co ON co.id = c.county_id
LEFT JOIN constituencies k ON k.id = c.constituency_id
LEFT JOIN wards w ON w.id = c.ward_id
)sql";

// The put_optional_* helpers leave a member out when its column is NULL, so the client sees no key
// rather than null.
void put_optional_text(http::json& out, const char* member, const Statement& row, int column) {
  if (!row.is_null(column)) out[member] = row.text_at(column);
}

void put_optional_int(http::json& out, const char* member, const Statement& row, int column) {
  if (!row.is_null(column)) out[member] = row.int_at(column);
}

// A stored 0 becomes false and any other integer true.
void put_optional_bool(http::json& out, const char* member, const Statement& row, int column) {
  if (!row.is_null(column)) out[member] = row.int_at(column) != 0;
}

// Column numbers follow the select list of kCampaignSelect: 0 to 19 are the campaign's own and
// joined columns, 20 the race count and 21 the station count. A new column added anywhere but the
// end shifts every index after it.
http::json campaign_json(const Statement& row) {
  // Both counts are always present, because count(*) never yields NULL.
  http::json out = {{"id", row.text_at(0)},           {"name", row.text_at(1)},
                    {"race_type", row.text_at(2)},    {"candidate_name", row.text_at(3)},
                    {"status", row.text_at(5)},       {"created_at", row.text_at(6)},
                    {"plan_tier", row.text_at(7)},    {"race_count", row.int_at(20)},
                    {"station_count", row.int_at(21)}};
  put_optional_text(out, "candidate_party", row, 4);
  put_optional_text(out, "election_date", row, 8);
  put_optional_text(out, "party_account_id", row, 9);
  put_optional_text(out, "party_name", row, 10);
  put_optional_text(out, "county_name", row, 11);
  put_optional_text(out, "constituency_name", row, 12);
  put_optional_text(out, "ward_name", row, 13);
  put_optional_bool(out, "field_module", row, 14);
  put_optional_bool(out, "tours_enabled", row, 15);
  put_optional_text(out, "centre_label", row, 16);
  put_optional_int(out, "county_id", row, 17);
  put_optional_int(out, "constituency_id", row, 18);
  put_optional_int(out, "ward_id", row, 19);
  return out;
}

void list_campaigns(const UserCall& call, const httplib::Request&, httplib::Response& res) {
  // The MFA check and the listing run in one db.with call, on the same connection.
  http::json campaigns = call.service.db.with([&](Database::Connection& db) {
    auto mfa = db.prepare(
        "SELECT count(*) FROM memberships m JOIN campaigns c ON c.id = m.campaign_id "
        "WHERE m.user_id = ? AND c.requires_mfa = 1");
    mfa.bind_all({call.caller.user_id});
    mfa.step();
    // A single membership in a campaign with requires_mfa = 1 refuses the whole list with 403
    // mfa_required, including the user's other campaigns.
    if (mfa.int_at(0) > 0) {
      throw ApiError(403, "Sign in again to finish setting up two-factor authentication",
                     "mfa_required");
    }
    // This inner JOIN comes after the query's LEFT JOINs and keeps only the campaigns the caller
    // is a member of.
    auto rows = db.prepare(std::string(kCampaignSelect) +
                           "JOIN memberships m ON m.campaign_id = c.id AND m.user_id = ? "
                           "ORDER BY c.listing_order");
    rows.bind_all({call.caller.user_id});
    // json::array() makes a caller with no campaigns get [] rather than null.
    http::json list = http::json::array();
    while (rows.step()) list.push_back(campaign_json(rows));
    return list;
  });
  // The count is read before campaigns is moved into the reply.
  const size_t count = campaigns.size();
  http::send_json(res, {{"campaigns", std::move(campaigns)}, {"count", count}});
}

// Leads come from the product web site's sign-up funnel, which the local
// service does not have: nobody has a lead to continue.
void lead_prefill(const UserCall&, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, {{"found", false}});
}

void campaign_record(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::json campaign = call.service.db.with([&](Database::Connection& db) {
    // The WHERE clause follows the query's joins. An id with no row gives 404.
    auto row = db.prepare(std::string(kCampaignSelect) + "WHERE c.id = ?");
    row.bind_all({call.campaign_id});
    if (!row.step()) throw ApiError(404, "No such campaign.", "not_found");
    return campaign_json(row);
  });
  http::send_json(res, campaign);
}

void own_membership(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  // Answers from the membership the route check already loaded, without touching the database.
  http::send_json(res, {{"campaign_id", call.campaign_id},
                        {"role", call.membership.role},
                        {"capabilities", call.membership.capabilities}});
}

}  // namespace

void add_campaign_routes(Router& router) {
  router.user(Method::Get, "/api/tallyvane/campaigns", list_campaigns);
  // Registered before the campaign record so that it is not read as an id.
  router.user(Method::Get, "/api/tallyvane/campaigns/lead-prefill", lead_prefill);
  // The capture [^/]+ stops at a slash, so this pattern does not match the /me path below.
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+))", "campaign.read",
                  campaign_record);
  // kAnyMember lets a member read their own role and capabilities without holding campaign.read.
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/me)", kAnyMember,
                  own_membership);
}

}  // namespace tallyvane::routes
