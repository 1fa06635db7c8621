// Area reads of the Results section: one area's tally, the stations of an
// area for the maps, reporting coverage and the races overview.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "analytics/area_results.h"
#include "analytics/areas.h"
#include "http/api.h"
#include "routes/routes.h"
#include "routes/station_register.h"

namespace tallyvane::routes {

namespace {

using storage::Database;

// Stations answered when a request names no limit, and the most it may ask for.
constexpr int64_t kDefaultStationLimit = 2000;
// Requests for more stations than this are lowered to this value rather than refused.
constexpr int64_t kMaxStationLimit = 10000;

// An optional positive whole-number query parameter; 400 for anything else.
std::optional<int64_t> positive_param(const httplib::Request& req, const char* name) {
  // std::from_chars accepts neither leading spaces nor '+'. The values "0", "-3" and "12x", as
  // well as numbers too large for int64_t, all get 400.
  const std::string text = req.get_param_value(name);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value <= 0) {
    throw ApiError(400, "\"" + std::string(name) + "\" must be a whole number above 0.",
                   "invalid_request");
  }
  return value;
}

void tally_area(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  // Path captures 2 and 3 are the area level and the area code.
  const std::string level = http::path_param(req, 2), code = http::path_param(req, 3);
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    return analytics::tally_area(db, call.campaign_id, req.get_param_value("race"), level, code);
  }));
}

void coverage(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  // The level defaults to county only when the parameter is absent; a parameter that is present
  // but empty is passed on as empty.
  const std::string level =
      req.has_param("level") ? req.get_param_value("level") : std::string("county");
  // parent is parsed before the database is opened, so a bad value fails early.
  const auto parent = positive_param(req, "parent");
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    return analytics::coverage(db, call.campaign_id, req.get_param_value("race"), level, parent);
  }));
}

void map_stations(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  // The county and constituency filters are applied in the loop below, while the ward filter goes
  // to list_stations itself.
  const auto county = positive_param(req, "county_id");
  const auto constituency = positive_param(req, "constituency_id");
  stations::StationFilter filter;
  filter.ward_id = positive_param(req, "ward_id");
  // With no limit, 2000 stations are answered; a request for 50000 gets 10000.
  const int64_t limit =
      std::min(positive_param(req, "limit").value_or(kDefaultStationLimit), kMaxStationLimit);

  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    const std::string race_id =
        analytics::resolve_race(db, call.campaign_id, req.get_param_value("race"));
    // When no race resolves, counts is empty and every station is answered as not reported with 0
    // votes.
    const auto counts = race_id.empty() ? std::map<int64_t, analytics::StationCount>{}
                                        : analytics::station_counts(db, call.campaign_id, race_id);
    filter.race_id = race_id;
    http::json list = http::json::array();
    bool truncated = false;
    for (const auto& row : stations::list_stations(db, call.campaign_id, filter)) {
      if (county && row.county_id != *county) continue;
      if (constituency && row.constituency_id != *constituency) continue;
      // The limit is checked only after a row has passed both filters. truncated is therefore true
      // only when at least one more matching station exists.
      if (static_cast<int64_t>(list.size()) == limit) {
        truncated = true;
        break;
      }
      const auto counted = counts.find(row.id);
      const bool reported = counted != counts.end();
      const int64_t total = reported ? counted->second.total_votes : 0;
      list.push_back(
          {{"station_id", row.id},
           {"station_name", row.name},
           {"station_code", row.code},
           {"lat", row.lat},
           {"lng", row.lng},
           {"reported", reported},
           {"turnout_pct", row.registered_voters > 0
                               ? std::round(1000.0 * total / row.registered_voters) / 10.0
                               : 0.0},
           {"total_votes", total},
           {"registered_voters", row.registered_voters},
           {"candidate_votes",
            reported ? counted->second.candidate_votes : http::json::object()},
           {"ward_id", row.ward_id},
           {"ward_name", row.ward_name},
           {"constituency_id", row.constituency_id},
           {"constituency_name", row.constituency_name},
           {"county_id", row.county_id},
           {"county_name", row.county_name},
           {"reg_centre_id", row.reg_centre_id},
           {"reg_centre_name", row.reg_centre_name},
           {"station_status", row.status}});
    }
    return http::json{{"stations", std::move(list)}, {"truncated", truncated}};
  }));
}

// Lists the campaign's races in sort_order, with ties broken by id.
void races_overview(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    http::json races = http::json::array();
    auto rows = db.prepare(
        "SELECT id, label, race_type FROM races WHERE campaign_id = ? ORDER BY sort_order, id");
    rows.bind_all({call.campaign_id});
    while (rows.step()) {
      races.push_back({{"campaign_race_id", rows.text_at(0)},
                       {"label", rows.text_at(1)},
                       {"race_type", rows.text_at(2)}});
    }
    return http::json{{"races", std::move(races)}};
  }));
}

}  // namespace

// Any campaign member may read the races overview, while the other three reads require
// dashboard.view.
void add_area_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/tallies/area/([^/]+)/([^/]+))",
                  "dashboard.view", tally_area);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/map/stations)",
                  "dashboard.view", map_stations);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/coverage)", "dashboard.view",
                  coverage);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/races/overview)",
                  kAnyMember, races_overview);
}

}  // namespace tallyvane::routes
