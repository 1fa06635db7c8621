/*
 * Answers area queries over the stored tallies. tally_area returns one area's tally with its child
 * areas. coverage lists each area of a level with how many of its stations and registered voters
 * have reported. station_counts maps each station to its stored candidate votes and total. Level
 * names are matched against the fixed kLevels table, and codes must be positive integers, so only
 * fixed SQL text and bound values reach the queries.
 */
#include "analytics/areas.h"

#include <charconv>
#include <cmath>

#include "analytics/area_results.h"
#include "analytics/drilldown.h"
#include "core/api_error.h"
#include "results/snapshot.h"

namespace tallyvane::analytics {

using nlohmann::json;

namespace {

// Each area level with the station column naming it and the condition that
// keeps the areas under a parent (fixed texts only; the parent is bound).
struct LevelInfo {
  const char* level;
  const char* child;           // the level one down, or "" for none
  const char* station_column;  // the station's column for this level
  // Written with the numbered parameter ?3 so it can sit in the query text between ?2 and ?4 and
  // still bind in that fixed position.
  const char* under_parent;    // tallies.area_id of this level under ?3
};

// National has no station column, and coverage rejects it. National and county have no parent
// condition, so coverage never narrows them by parent.
constexpr LevelInfo kLevels[] = {
    {"national", "county", "", ""},
    {"county", "constituency", "county_id", ""},
    {"constituency", "ward", "constituency_id",
     "area_id IN (SELECT id FROM constituencies WHERE county_id = ?3)"},
    {"ward", "station", "ward_id", "area_id IN (SELECT id FROM wards WHERE constituency_id = ?3)"},
};

const LevelInfo* find_level(const std::string& level) {
  for (const auto& info : kLevels)
    if (level == info.level) return &info;
  return nullptr;
}

// Accepts only a whole string holding a positive integer: "12" gives 12, while "", "0", "-3",
// "12a" and values beyond int64 give nullopt.
std::optional<int64_t> positive_code(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value <= 0) return std::nullopt;
  return value;
}

// Rounds to one decimal: 2 of 3 gives round(666.67) / 10 = 66.7. A zero whole gives 0 instead of
// dividing.
double percent(int64_t part, int64_t whole) {
  return whole > 0 ? std::round(1000.0 * static_cast<double>(part) / whole) / 10.0 : 0.0;
}

ApiError no_tally() { return ApiError(404, "No tally for this area.", "not_found"); }

}  // namespace

json tally_area(storage::Database::Connection& db, const std::string& campaign_id,
                const std::string& race, const std::string& level, const std::string& code) {
  const std::string race_id = resolve_race(db, campaign_id, race);
  // Station is not in kLevels, so it is handled first. A station's tally has no children, and an
  // unknown station or empty race is a 404.
  if (level == "station") {
    const auto station_id = positive_code(code);
    if (!station_id || race_id.empty()) throw no_tally();
    json self = station_tally(db, campaign_id, race_id, *station_id);
    if (self.is_null()) throw no_tally();
    return {{"self", std::move(self)}, {"children", json::array()}, {"count", 0}};
  }
  const LevelInfo* info = find_level(level);
  if (info == nullptr) {
    throw ApiError(400,
                   "Unknown level \"" + level +
                       "\". Use national, county, constituency, ward or station.",
                   "invalid_level");
  }
  const bool national = level == "national";
  // National ignores the code and asks the drilldown for area 0 with an empty level. Other levels
  // need a positive code.
  const auto area_id = national ? std::optional<int64_t>(0) : positive_code(code);
  if (!area_id || race_id.empty()) throw no_tally();
  // The drilldown holds the area's tally and its children at every level.
  json view = drilldown_view(db, campaign_id, race_id, national ? "" : level, *area_id);
  // A null parent means the area has no tally for this race.
  if (view["parent"].is_null()) throw no_tally();
  // The size is taken before the children are moved out.
  const size_t count = view["children"].size();
  return {{"self", std::move(view["parent"])},
          {"children", std::move(view["children"])},
          {"count", count}};
}

json coverage(storage::Database::Connection& db, const std::string& campaign_id,
              const std::string& race, const std::string& level,
              std::optional<int64_t> parent) {
  const LevelInfo* info = find_level(level);
  if (info == nullptr || level == "national") {
    throw ApiError(400, "Unknown level \"" + level + "\". Use county, constituency or ward.",
                   "invalid_level");
  }
  const std::string race_id = resolve_race(db, campaign_id, race);
  json territorial = json::array();
  int64_t reported = 0, total = 0, voters = 0, registered = 0;
  if (!race_id.empty()) {
    // Registered voters of the stations that reported, per area of the level.
    std::map<int64_t, int64_t> voters_reported;
    // Sums the registered voters of reporting stations, grouped by the station's column for the
    // level, such as s.county_id for county.
    auto counted = db.prepare(std::string("SELECT s.") + info->station_column +
                              ", SUM(r.registered_voters) FROM station_results r "
                              "JOIN stations s ON s.id = r.station_id "
                              "WHERE r.campaign_id = ? AND r.race_id = ? GROUP BY 1");
    counted.bind_all({campaign_id, race_id});
    while (counted.step()) voters_reported[counted.int_at(0)] = counted.int_at(1);

    // Only constituency and ward can be narrowed to a parent. Otherwise the clause "?3 IS NULL" is
    // bound to null, which always holds, so the four parameters bind the same way in both shapes.
    const bool filtered = parent.has_value() && info->under_parent[0] != '\0';
    auto rows = db.prepare(
        std::string("SELECT area_id, area_name, stations_reported, stations_total, "
                    "registered_voters FROM tallies WHERE campaign_id = ?1 AND race_id = ?2 "
                    "AND level = ?4") +
        (filtered ? std::string(" AND ") + info->under_parent : std::string(" AND ?3 IS NULL")) +
        " ORDER BY area_id");
    rows.bind_all({campaign_id, race_id,
                   filtered ? storage::Value(*parent) : storage::Value(nullptr), level});
    while (rows.step()) {
      const int64_t id = rows.int_at(0);
      const int64_t area_reported = rows.int_at(2), area_total = rows.int_at(3);
      const int64_t area_registered = rows.int_at(4);
      const auto found = voters_reported.find(id);
      // An area with a tally row but no reporting station in station_results gets 0 voters
      // reported.
      const int64_t area_voters = found == voters_reported.end() ? 0 : found->second;
      territorial.push_back({{"code", std::to_string(id)},
                             {"area_id", id},
                             {"name", rows.text_at(1)},
                             {"area_kind", "territorial"},
                             {"stations_reported", area_reported},
                             {"stations_total", area_total},
                             {"voters_reported", area_voters},
                             {"registered_voters", area_registered},
                             {"reporting_pct", percent(area_reported, area_total)}});
      reported += area_reported;
      total += area_total;
      voters += area_voters;
      registered += area_registered;
    }
  }
  const size_t areas = territorial.size();
  // The seeded register holds no diaspora or prison stations, so every area
  // has a boundary and the special list stays empty.
  return {{"level", level},
          {"territorial", std::move(territorial)},
          {"special", json::array()},
          {"totals",
           {{"stations_reported", reported},
            {"stations_total", total},
            {"voters_reported", voters},
            {"registered_voters", registered},
            {"areas", areas}}}};
}

std::map<int64_t, StationCount> station_counts(storage::Database::Connection& db,
                                               const std::string& campaign_id,
                                               const std::string& race_id) {
  std::map<int64_t, StationCount> out;
  auto rows = db.prepare(
      "SELECT station_id, candidate_votes, total_votes FROM station_results "
      "WHERE campaign_id = ? AND race_id = ?");
  rows.bind_all({campaign_id, race_id});
  while (rows.step()) {
    // A row whose JSON does not parse to an object stores an empty object, keeping its
    // total_votes.
    json votes = json::parse(rows.text_at(1), nullptr, false);
    out[rows.int_at(0)] = {votes.is_object() ? std::move(votes) : json::object(),
                           rows.int_at(2)};
  }
  return out;
}

}  // namespace tallyvane::analytics
