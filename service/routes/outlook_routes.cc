// Opinion polls and the mobilization overview of a campaign.
#include "core/timefmt.h"
#include "http/api.h"
#include "routes/routes.h"
#include "seed/outlook.h"

namespace tallyvane::routes {

namespace {

// Builds a PollScope from the campaign's race type, county and election date, plus today's date
// from nairobi_date_plus_days(now, 0). It then picks one race and reads its ballot, and
// seed::seeded_polls turns scope and ballot into the list. The reply carries the list and its
// size.
void list_polls(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const int64_t now = call.service.sessions.clock().now_ms();
  http::json polls = call.service.db.with([&](storage::Database::Connection& db) {
    auto campaign =
        db.prepare("SELECT race_type, county_id, election_date FROM campaigns WHERE id = ?");
    campaign.bind_all({call.campaign_id});
    campaign.step();
    seed::PollScope scope{
        call.campaign_id, campaign.text_at(0),
        campaign.is_null(1) ? std::nullopt : std::optional<int64_t>(campaign.int_at(1)),
        campaign.optional_text_at(2).value_or(""), nairobi_date_plus_days(now, 0)};

    // The ballot of the race asked for (else the campaign's first race), in ballot order.
    std::string race_id = req.get_param_value("campaign_race_id");
    // The "? = ''" test lets one statement serve both cases: an empty campaign_race_id matches
    // every race, and LIMIT 1 keeps the first by sort_order then id; a given id matches only
    // itself.
    auto race = db.prepare(
        "SELECT id, race_type FROM races WHERE campaign_id = ? AND (? = '' OR id = ?) ORDER BY "
        "sort_order, id LIMIT 1");
    race.bind_all({call.campaign_id, race_id, race_id});
    // With no row, a named race outside this campaign is a 400, while a campaign with no races at
    // all gets an empty poll list.
    if (!race.step()) {
      if (!race_id.empty()) throw ApiError(400, "Unknown race for this campaign.", "unknown_race");
      return http::json::array();
    }
    race_id = race.text_at(0);
    const std::string race_type = req.get_param_value("race_type");
    // A race_type filter that differs from the chosen race's type gives an empty list, not an
    // error. Otherwise the race's own type replaces the campaign's in the scope.
    if (!race_type.empty() && race_type != race.text_at(1)) return http::json::array();
    scope.race_type = race.text_at(1);
    std::vector<seed::PollCandidate> ballot;
    auto candidates =
        db.prepare("SELECT name, party FROM candidates WHERE race_id = ? ORDER BY sort_order, id");
    candidates.bind_all({race_id});
    // A candidate with no party goes on the ballot with "" as the party.
    while (candidates.step())
      ballot.push_back({candidates.text_at(0), candidates.optional_text_at(1).value_or("")});
    return seed::seeded_polls(scope, ballot);
  });
  const size_t count = polls.size();
  http::send_json(res, {{"polls", std::move(polls)}, {"count", count}});
}

void mobilization_overview(const CampaignCall& call, const httplib::Request&,
                           httplib::Response& res) {
  // Sums registered voters over the stations of the campaign's narrowest set area: ward first,
  // then constituency, then county, and every station when none is set. With both ward_id and
  // county_id set, only the ward's stations count. coalesce turns an empty match into 0.
  const int64_t registered = call.service.db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare(
        "SELECT coalesce(sum(s.registered_voters), 0) FROM stations s JOIN campaigns c ON c.id = ? "
        "WHERE "
        "CASE WHEN c.ward_id IS NOT NULL THEN s.ward_id = c.ward_id "
        "WHEN c.constituency_id IS NOT NULL THEN s.constituency_id = c.constituency_id "
        "WHEN c.county_id IS NOT NULL THEN s.county_id = c.county_id ELSE 1 END");
    row.bind_all({call.campaign_id});
    row.step();
    return row.int_at(0);
  });
  http::send_json(res, seed::seeded_mobilization(call.campaign_id, registered,
                                                 call.service.sessions.clock().now_ms()));
}

}  // namespace

void add_outlook_routes(Router& router) {
  // Both routes need "dashboard.view".
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/polls)", "dashboard.view",
                  list_polls);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/mobilization/overview)",
                  "dashboard.view", mobilization_overview);
}

}  // namespace tallyvane::routes
